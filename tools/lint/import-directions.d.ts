import type { Rule } from 'eslint';

export function directionFault(from: string, to: string): string | null;
export const importDirections: Rule.RuleModule;
declare const plugin: { rules: Record<string, Rule.RuleModule> };
export default plugin;
