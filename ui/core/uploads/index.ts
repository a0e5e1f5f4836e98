export { DEFAULT_MAX_EDGE, DEFAULT_QUALITY, preparePicture, targetSize, type PictureOptions } from './picture.ts';
export { changeAvatar, JPEG, prepareAndUpload, uploadSignupAvatar, uploadToSignedUrl, type UploadDescriptor } from './uploads.ts';
