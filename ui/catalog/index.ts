// The catalogue's public face: records, routes and screens other features may use.
export { trackRoute } from './music-records.ts';
