import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { envelope, failure, installFakeFetch, type SeenRequest } from '../core/api/fake-fetch.ts';
import { EditProfilePage } from './edit-profile-page.tsx';
import { useProfileStore, type UserProfile } from './profile-store.ts';
import { profileFixture } from './test-profile.ts';

const changeAvatar = vi.hoisted(() => vi.fn<(file: Blob) => Promise<string>>());
vi.mock('../core/uploads/index.ts', () => ({ changeAvatar }));

const ME: UserProfile = profileFixture({ id: 'u1', username: 'demo', display_name: 'Demo', bio: 'Old bio', profile_type: 'user', is_private: false });

function renderPage(path = '/me/edit') {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/me/edit" element={<EditProfilePage />} />
        <Route path="/me" element={<p>Own profile</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

function updates(seen: SeenRequest[]) {
  return seen.filter((r) => r.url === '/api/me/update').map((r) => r.body);
}

beforeEach(() => {
  useProfileStore.getState().reset();
  changeAvatar.mockReset();
  global.URL.createObjectURL = vi.fn(() => 'blob:preview');
  global.URL.revokeObjectURL = vi.fn();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('edit profile save', () => {
  it('fills from the record held at entry and sends only what changed from it, then shows /me', async () => {
    // The held record is an old cached one; the entry's load brings a newer bio from elsewhere.
    useProfileStore.setState({ me: ME, meLoadedAt: 1 });
    let record: UserProfile = { ...ME, bio: 'Changed on the phone' };
    const seen = installFakeFetch((r) => {
      if (r.url === '/api/me/update') {
        record = { ...record, ...(r.body as object), display_name: 'New name' };
        return envelope({ user: record });
      }
      return envelope({ user: record });
    });
    renderPage();
    expect(screen.getByLabelText('Bio')).toHaveValue('Old bio');
    await waitFor(() => expect(useProfileStore.getState().me?.bio).toBe('Changed on the phone'));
    expect(screen.getByLabelText('Bio')).toHaveValue('Old bio');
    fireEvent.change(screen.getByLabelText('Display name'), { target: { value: '  New name ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('Own profile');
    expect(updates(seen)).toEqual([{ displayName: 'New name' }]);
    expect(useProfileStore.getState().me).toMatchObject({ display_name: 'New name', bio: 'Changed on the phone' });
  });

  it('uploads a picture once: a retry after a failed update sends the fields, not the picture again', async () => {
    useProfileStore.setState({ me: ME, meLoadedAt: Date.now() });
    changeAvatar.mockResolvedValue('https://cdn.example/a.jpg');
    let refuse = true;
    const seen = installFakeFetch((r) => {
      if (r.url === '/api/me/update') return refuse ? failure(400, 'VALIDATION', 'Bio is too long') : envelope({ user: ME });
      return envelope({ user: ME });
    });
    const { container } = renderPage();
    const file = new File(['x'], 'me.png', { type: 'image/png' });
    fireEvent.change(container.querySelector('input[type="file"]')!, { target: { files: [file] } });
    fireEvent.change(screen.getByLabelText('Bio'), { target: { value: 'New bio' } });
    const save = screen.getByRole('button', { name: 'Save' });
    fireEvent.click(save);
    fireEvent.click(save);
    expect(await screen.findByRole('alert')).toHaveTextContent('Bio is too long');
    expect(changeAvatar).toHaveBeenCalledTimes(1);
    expect(screen.getByLabelText('Bio')).toHaveValue('New bio');
    refuse = false;
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('Own profile');
    expect(changeAvatar).toHaveBeenCalledTimes(1);
    expect(updates(seen)).toEqual([{ bio: 'New bio' }, { bio: 'New bio' }]);
  });

  it.each([
    ['the picture is too large', () => changeAvatar.mockRejectedValue(new Error('Avatar is too large')), 'Avatar is too large'],
    ['the picture cannot be decoded', () => changeAvatar.mockRejectedValue(new DOMException('bad image', 'InvalidStateError')), 'Couldnt save profile'],
  ])('%s: the save stops before any field update', async (_name, arrange, text) => {
    useProfileStore.setState({ me: ME, meLoadedAt: Date.now() });
    arrange();
    const seen = installFakeFetch(() => envelope({ user: ME }));
    const { container } = renderPage();
    fireEvent.change(container.querySelector('input[type="file"]')!, { target: { files: [new File(['x'], 'x.png')] } });
    fireEvent.change(screen.getByLabelText('Display name'), { target: { value: 'Other' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(updates(seen)).toEqual([]);
    expect(screen.getByRole('button', { name: 'Save' })).toBeEnabled();
  });

  it('a failed reload fails the save with the store error and stays on the page', async () => {
    useProfileStore.setState({ me: ME, meLoadedAt: Date.now() });
    installFakeFetch((r) => (r.url === '/api/me' ? failure(500, 'INTERNAL', 'Profile service down') : envelope({})));
    renderPage();
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Profile service down');
    expect(screen.queryByText('Own profile')).toBeNull();
  });

  it('locks the type select for 14 days and never sends the type then', async () => {
    const record = { ...ME, profile_type: null, type_updated_at: new Date(Date.now() - 3600_000).toISOString() };
    useProfileStore.setState({ me: record, meLoadedAt: Date.now() });
    const seen = installFakeFetch(() => envelope({ user: record }));
    renderPage();
    expect(screen.getByLabelText('Profile type')).toBeDisabled();
    expect(screen.getByText('Type can only change every 14 days')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Private account' }));
    expect(screen.getByRole('button', { name: 'Private account' })).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('Own profile');
    expect(updates(seen)).toEqual([{ is_private: true }]);
  });

  it('limits the display name by code points, so an emoji can be the 20th character', () => {
    useProfileStore.setState({ me: ME, meLoadedAt: Date.now() });
    installFakeFetch(() => envelope({ user: ME }));
    renderPage();
    const name = screen.getByLabelText('Display name');
    fireEvent.change(name, { target: { value: `${'a'.repeat(19)}🎧🎧` } });
    expect(name).toHaveValue(`${'a'.repeat(19)}🎧`);
  });

  it('opens the song picker at once with ?song=1, and shows "Loading…" without a record', async () => {
    installFakeFetch(() => new Promise<Response>(() => {}));
    renderPage('/me/edit?song=1');
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).toBeNull();
    useProfileStore.setState({ me: ME });
    expect(await screen.findByRole('dialog', { name: 'Profile song' })).toBeInTheDocument();
    expect(screen.getByPlaceholderText('Search Velto or Apple Music')).toHaveFocus();
  });
});
