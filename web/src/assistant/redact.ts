// Provider keys never leave a tool result or a saved transcript: anything shaped like
// one is replaced by a marker.
export const REDACTED_API_KEY = "[REDACTED_API_KEY]";

// The versioned OpenRouter prefix first, so its longer form is not half-replaced.
const KEY_PATTERNS = [/sk-or-v1-[A-Za-z0-9_-]+/g, /sk-or-[A-Za-z0-9_-]+/g, /sk-ant-[A-Za-z0-9_-]+/g];

export function redactApiKeys(text: string): string {
  return KEY_PATTERNS.reduce((out, pattern) => out.replace(pattern, REDACTED_API_KEY), text);
}
