import { useEffect } from 'react';
import { useNavigate } from 'react-router';
import { onHostEvent } from '../core/bridge/desktop.ts';

/**
 * Opens the pages the desktop host asks for (a velto:// or share link given to a later launch, a
 * click on a message notification) through the router, as a click on a link would: no reload.
 * The host has already checked the path against the route table. Draws nothing.
 */
export function HostLinks(): null {
  const navigate = useNavigate();
  useEffect(
    () =>
      onHostEvent((event) => {
        if (event.type === 'open') navigate(event.path);
      }),
    [navigate],
  );
  return null;
}
