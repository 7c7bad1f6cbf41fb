// Every failure of a provider request, whatever its source (HTTP status, provider payload,
// network, time limit), shown as one of seven codes with a text in both dictionaries; and
// the one failure before any request: the user's choices could not be read.

export const assistantErrorCodes = [
  "NO_API_KEY",
  "UNAUTHORIZED",
  "NETWORK",
  "TIMEOUT",
  "RATE_LIMIT",
  "PROVIDER_BUSY",
  "PROVIDER_ERROR",
  "PREFS_NOT_READ",
] as const;
export type AssistantErrorCode = (typeof assistantErrorCodes)[number];

export function statusToAssistantError(status: number): string {
  switch (status) {
    case 401:
    case 403:
      return "UNAUTHORIZED";
    case 408:
    case 504:
    case 524:
      return "TIMEOUT";
    case 429:
      return "RATE_LIMIT";
    case 500:
    case 502:
    case 503:
    case 529:
      return "PROVIDER_BUSY";
    default:
      return `HTTP_${status}`;
  }
}

const RULES: readonly [AssistantErrorCode, (status: number) => boolean, RegExp][] = [
  ["UNAUTHORIZED", (s) => s === 401 || s === 403, /unauthori[sz]ed|invalid.*(api)?.?key|authentication/i],
  ["TIMEOUT", (s) => s === 408 || s === 504 || s === 524, /time[sd]?[\s_-]?out|timed out|deadline/i],
  ["RATE_LIMIT", (s) => s === 429, /rate.?limit|too many requests|quota/i],
  ["PROVIDER_BUSY", (s) => s >= 500, /overload|unavailable|capacity|bad gateway/i],
  ["NETWORK", () => false, /network|failed to fetch|load failed|connection/i],
];

function messageOf(value: unknown): string {
  if (value !== null && typeof value === "object") {
    const message = (value as { message?: unknown }).message;
    if (message !== undefined && message !== null) return String(message);
  }
  return String(value);
}

export function classifyAssistantError(value: unknown): AssistantErrorCode {
  const text = messageOf(value).trim();
  if ((assistantErrorCodes as readonly string[]).includes(text)) return text as AssistantErrorCode;
  const http = /^HTTP_(\d{3})$/.exec(text);
  const status = http ? Number(http[1]) : 0;
  for (const [code, byStatus, pattern] of RULES) {
    if (byStatus(status) || pattern.test(text)) return code;
  }
  return "PROVIDER_ERROR";
}
