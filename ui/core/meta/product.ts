// The product's version: package.json's, the one the desktop host, its packages and its installer
// carry too (the host's build reads it from the same field).
import { version } from '../../../package.json';

export const PRODUCT_VERSION: string = version;
