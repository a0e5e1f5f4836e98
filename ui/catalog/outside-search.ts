/**
 * The search of the outside catalogue (Apple Music), read once here for every caller: the library's
 * search page, the share sheet's pickers and the profile song picker. The answer keeps Apple's own
 * format ({data: {results: {<type>: {data: [{id, attributes}]}}}}); each resource becomes one typed
 * result, and anything malformed gives none.
 */
import { endpoints, request } from '../core/api/index.ts';
import { idOf, listOf, recordOf, textOf, type Fields } from '../core/lib/fields.ts';

export type OutsideSearchType = 'songs' | 'albums' | 'artists';

export interface OutsideResult {
  /** The outside catalogue's id (the address of its page). */
  id: string;
  name: string | null;
  artistName: string | null;
  /** Apple's artwork template, with "{w}" and "{h}" still in it. */
  artworkUrl: string | null;
}

export type OutsideResults = Record<OutsideSearchType, OutsideResult[]>;

const TYPES: readonly OutsideSearchType[] = ['songs', 'albums', 'artists'];

function readResource(fields: Fields): OutsideResult | null {
  const id = idOf(fields.id);
  if (!id) return null;
  const attributes = recordOf(fields.attributes) ?? {};
  return {
    id,
    name: textOf(attributes.name),
    artistName: textOf(attributes.artistName),
    artworkUrl: textOf(recordOf(attributes.artwork)?.url),
  };
}

/** Every list of a search answer, present and possibly empty. */
export function readOutsideResults(answer: unknown): OutsideResults {
  const results = recordOf(recordOf(recordOf(answer)?.data)?.results) ?? {};
  const read = (type: OutsideSearchType) => listOf(recordOf(results[type])?.data, readResource);
  return Object.fromEntries(TYPES.map((type) => [type, read(type)])) as OutsideResults;
}

/** Searches the outside catalogue for one kind of record. */
export async function searchOutsideCatalogue(q: string, type: OutsideSearchType): Promise<OutsideResults> {
  return readOutsideResults(await request<unknown>(endpoints.appleSearch, { query: { q, types: type } }));
}
