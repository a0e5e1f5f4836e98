import { useState, type CSSProperties, type ReactNode } from 'react';
import { safeImageUrl } from '../meta/links.ts';

export interface AvatarProps {
  /** The picture's address: drawn when it is absolute http(s), or a local `blob:` preview. */
  url: unknown;
  /**
   * What stands in when there is no usable picture or it does not load: a text (initials, a letter)
   * is drawn in the avatar's own box; any other node (an icon) is drawn as it is.
   */
  fallback: ReactNode;
  /** On the picture and on the box of a text fallback. */
  className?: string;
  style?: CSSProperties;
  /** Width and height of the picture in pixels. */
  size?: number;
}

function pictureOf(url: unknown): string | null {
  if (typeof url === 'string' && url.startsWith('blob:')) return url;
  return safeImageUrl(url);
}

/** A person's round picture, decorative; the fallback when there is none or it fails to load. */
export function Avatar({ url, fallback, className, style, size }: AvatarProps) {
  const src = pictureOf(url);
  // The address that failed: another address gets its own try.
  const [failed, setFailed] = useState<string | null>(null);
  if (src && src !== failed) {
    return (
      <img
        className={className}
        style={style}
        src={src}
        alt=""
        width={size}
        height={size}
        loading="lazy"
        referrerPolicy="no-referrer"
        onError={() => setFailed(src)}
      />
    );
  }
  if (typeof fallback !== 'string') return <>{fallback}</>;
  return (
    <span className={className} style={style} aria-hidden="true">
      {fallback}
    </span>
  );
}
