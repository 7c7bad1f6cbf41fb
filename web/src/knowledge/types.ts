// The shape of the item explanations: what an item is, what cleaning it does, what the
// user keeps and may lose, and whether it comes back.

export interface Explanation {
  what: string;
  effect: string;
  keeps: string[];
  loses: string[];
  returns: string;
}

/** A ready explanation, or one built on the item's display label (or description). */
export type Entry = Explanation | ((label: string) => Explanation);

export interface KnowledgeTable {
  caches: Record<string, Entry>;
  support: Record<string, Entry>;
  logs: Record<string, Entry>;
  targets: Record<string, Entry>;
  privacy: Record<string, Entry>;
  plan: Record<string, Entry>;
  optimize: Record<string, Entry>;
  unknownCache: (label: string) => Explanation;
  genericTarget: (description: string) => Explanation;
  keepReason: Record<string, string>;
  sensitiveReason: Record<string, string>;
  /** The support subtitle's words, which differ by language in their grammar. */
  supportSubtitle: {
    more: (names: string, rest: number) => string;
    only: (folders: string) => string;
    onlyKeeping: (folders: string, reasons: string) => string;
  };
}
