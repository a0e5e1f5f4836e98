export { PageMeta, applyPageMeta, type PageMetaInput } from './page-meta.tsx';
export {
  publicWebUrl,
  absoluteUrl,
  sizedArtworkUrl,
  safeImageUrl,
  profileLink,
  postLink,
  veltoTrackLink,
  catalogTrackLink,
  playlistLink,
  releaseLink,
  appleAlbumLink,
  appleArtistLink,
} from './links.ts';
export { PUBLIC_WEB_ORIGIN, PUBLIC_SITE_ORIGIN, DEFAULT_SHARE_IMAGE, DEFAULT_DESCRIPTION } from './origins.ts';
export { PRODUCT_VERSION } from './product.ts';
export { BrandMark, type BrandMarkProps } from './brand-mark.tsx';
export { shareOrCopy, type ShareOutcome } from './share.ts';
