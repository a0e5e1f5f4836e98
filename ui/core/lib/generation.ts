/**
 * A reset generation. A store bumps it in `reset`; a load remembers the generation it began in and
 * drops its answer when the store was reset meanwhile, so nothing of one account is written into
 * the state (or the persisted cache) of the next.
 */
export interface Generation {
  /** The current generation; remember it before awaiting. */
  current(): number;
  /** True while no reset happened since `token` was taken. */
  isCurrent(token: number): boolean;
  /** Invalidate every answer still in flight. */
  bump(): void;
}

export function createGeneration(): Generation {
  let value = 0;
  return {
    current: () => value,
    isCurrent: (token) => token === value,
    bump: () => {
      value += 1;
    },
  };
}
