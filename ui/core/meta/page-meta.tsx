import { useLayoutEffect } from 'react';
import { useLocation } from 'react-router';
import { absoluteUrl, publicWebUrl } from './links.ts';
import { DEFAULT_DESCRIPTION, DEFAULT_SHARE_IMAGE } from './origins.ts';

export interface PageMetaInput {
  title: string;
  description?: string | null;
  image?: string | null;
  /** Canonical address; the current path and query when absent. */
  url?: string | null;
  type?: string;
}

type TagKey = { tag: 'meta'; attr: 'name' | 'property'; key: string } | { tag: 'link'; attr: 'rel'; key: string };

const MARKER = 'data-velto-meta';

function managedTags(input: PageMetaInput, currentPath: string) {
  const description = input.description?.trim() || DEFAULT_DESCRIPTION;
  const url = publicWebUrl(input.url || currentPath);
  const image = absoluteUrl(input.image) ?? DEFAULT_SHARE_IMAGE;
  const type = input.type || 'website';
  const tags: Array<[TagKey, string]> = [
    [{ tag: 'meta', attr: 'name', key: 'description' }, description],
    [{ tag: 'meta', attr: 'property', key: 'og:site_name' }, 'Velto Music'],
    [{ tag: 'meta', attr: 'property', key: 'og:locale' }, 'en_US'],
    [{ tag: 'meta', attr: 'property', key: 'og:type' }, type],
    [{ tag: 'meta', attr: 'property', key: 'og:title' }, input.title],
    [{ tag: 'meta', attr: 'property', key: 'og:description' }, description],
    [{ tag: 'meta', attr: 'property', key: 'og:url' }, url],
    [{ tag: 'meta', attr: 'property', key: 'og:image' }, image],
    [{ tag: 'meta', attr: 'property', key: 'og:image:alt' }, input.title],
    [{ tag: 'meta', attr: 'name', key: 'twitter:card' }, 'summary_large_image'],
    [{ tag: 'meta', attr: 'name', key: 'twitter:title' }, input.title],
    [{ tag: 'meta', attr: 'name', key: 'twitter:description' }, description],
    [{ tag: 'meta', attr: 'name', key: 'twitter:image' }, image],
    [{ tag: 'link', attr: 'rel', key: 'canonical' }, url],
  ];
  return tags;
}

function findTag(head: HTMLHeadElement, { tag, attr, key }: TagKey): Element {
  const selector = `${tag}[${attr}="${key}"]`;
  const marked = head.querySelector(`${selector}[${MARKER}="1"]`);
  if (marked) return marked;
  const unmarked = head.querySelector(selector);
  if (unmarked) {
    unmarked.setAttribute(MARKER, '1');
    return unmarked;
  }
  const created = document.createElement(tag);
  created.setAttribute(attr, key);
  created.setAttribute(MARKER, '1');
  head.appendChild(created);
  return created;
}

/** Writes the document title and the managed sharing tags of the head. */
export function applyPageMeta(input: PageMetaInput, currentPath: string): void {
  document.title = input.title;
  for (const [key, value] of managedTags(input, currentPath)) {
    findTag(document.head, key).setAttribute(key.tag === 'link' ? 'href' : 'content', value);
  }
}

/** Names the screen it is placed in. Draws nothing; leaves the tags as they are when it goes. */
export function PageMeta({ title, description, image, url, type }: PageMetaInput) {
  const location = useLocation();
  const currentPath = location.pathname + location.search;
  useLayoutEffect(() => {
    applyPageMeta({ title, description, image, url, type }, currentPath);
  }, [title, description, image, url, type, currentPath]);
  return null;
}
