import { describe, expect, it } from 'vitest';
import { toPlayableItem } from './playable.ts';
import { item, makeEngine } from './test-support.ts';

describe('toPlayableItem', () => {
  it.each([
    ['an object', {}, '', null],
    ['a number', 42, '42', '42'],
    ['null', null, '', null],
    ['an array', ['Song'], '', null],
    ['a boolean', true, '', null],
    ['text', 'Night Drive', 'Night Drive', 'Night Drive'],
  ])('a name and artist of %s give %j and %j', (_kind, value, name, artist) => {
    const played = toPlayableItem({ ...item('a'), name: value, artistName: value });
    expect(played).toMatchObject({ name, artistName: artist });
  });

  it.each([
    ['artworkUrl', { u: 1 }],
    ['previewUrl', ['x']],
    ['momentUrl', 7n],
    ['ownerId', {}],
    ['sourceId', null],
  ])('drops a malformed %s', (field, value) => {
    expect(toPlayableItem({ ...item('a'), [field]: value })).toMatchObject({ [field]: null });
  });

  it('keeps numbers finite and the source a known kind; a non-object is no item', () => {
    expect(toPlayableItem({ ...item('a'), durationMs: Number.NaN, source: 'cassette', hasLyrics: 'yes' })).toMatchObject({
      durationMs: null,
      source: 'velto',
      hasLyrics: false,
    });
    expect(toPlayableItem('a')).toBeNull();
    expect(toPlayableItem([item('a')])).toBeNull();
  });

  it('is what the engine plays and queues', () => {
    const h = makeEngine();
    h.engine.playQueue([item('a', { name: {} as never }), item('b', { artistName: ['x'] as never })]);
    expect(h.engine.state.getState().currentTrack?.name).toBe('');
    expect(h.engine.state.getState().queue[0]?.artistName).toBeNull();
  });
});
