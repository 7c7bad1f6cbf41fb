import { describe, expect, it } from "vitest";
import { classifyAssistantError, statusToAssistantError } from "./errors";

describe("statusToAssistantError", () => {
  it.each([
    [401, "UNAUTHORIZED"],
    [403, "UNAUTHORIZED"],
    [408, "TIMEOUT"],
    [504, "TIMEOUT"],
    [524, "TIMEOUT"],
    [429, "RATE_LIMIT"],
    [500, "PROVIDER_BUSY"],
    [502, "PROVIDER_BUSY"],
    [503, "PROVIDER_BUSY"],
    [529, "PROVIDER_BUSY"],
    [400, "HTTP_400"],
    [404, "HTTP_404"],
    [501, "HTTP_501"],
  ])("%i gives %s", (status, code) => {
    expect(statusToAssistantError(status)).toBe(code);
  });
});

describe("classifyAssistantError", () => {
  it.each<[unknown, string]>([
    ["TIMEOUT", "TIMEOUT"],
    ["  NO_API_KEY \n", "NO_API_KEY"],
    [new Error("RATE_LIMIT"), "RATE_LIMIT"],
    ["HTTP_401", "UNAUTHORIZED"],
    ["HTTP_403", "UNAUTHORIZED"],
    ["HTTP_408", "TIMEOUT"],
    ["HTTP_524", "TIMEOUT"],
    ["HTTP_429", "RATE_LIMIT"],
    ["HTTP_501", "PROVIDER_BUSY"],
    ["HTTP_400", "PROVIDER_ERROR"],
    ["HTTP_404", "PROVIDER_ERROR"],
    ["EMPTY_BODY", "PROVIDER_ERROR"],
    ["Invalid API key provided", "UNAUTHORIZED"],
    ["invalid x-api-key", "UNAUTHORIZED"],
    ["Unauthorised", "UNAUTHORIZED"],
    ["authentication_error", "UNAUTHORIZED"],
    ["The request timed out", "TIMEOUT"],
    ["gateway time-out", "TIMEOUT"],
    ["deadline exceeded", "TIMEOUT"],
    ["Rate limit exceeded", "RATE_LIMIT"],
    ["Too Many Requests", "RATE_LIMIT"],
    ["insufficient_quota", "RATE_LIMIT"],
    ["overloaded", "PROVIDER_BUSY"],
    ["Service Unavailable", "PROVIDER_BUSY"],
    ["Bad Gateway", "PROVIDER_BUSY"],
    ["Failed to fetch", "NETWORK"],
    ["Load failed", "NETWORK"],
    ["connection reset", "NETWORK"],
    ["something else", "PROVIDER_ERROR"],
    [{ message: "rate_limit_error" }, "RATE_LIMIT"],
    [{ code: 1 }, "PROVIDER_ERROR"],
    [null, "PROVIDER_ERROR"],
  ])("%j is %s", (value, code) => {
    expect(classifyAssistantError(value)).toBe(code);
  });

  it("reads a status only from the whole HTTP_ form", () => {
    expect(classifyAssistantError("HTTP_4299")).toBe("PROVIDER_ERROR");
    expect(classifyAssistantError("was HTTP_429")).toBe("PROVIDER_ERROR");
  });
});
