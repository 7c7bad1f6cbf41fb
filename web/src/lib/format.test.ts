import { afterEach, describe, expect, it } from "vitest";
import { setLocale } from "../i18n";
import { formatBytes, formatGb, formatPercent, formatUptime, localizeDecimal } from "./format";

afterEach(() => setLocale("pt-BR"));

describe("formatBytes", () => {
  const cases: [number | null | undefined, string][] = [
    [0, "0 B"],
    [-5, "0 B"],
    [undefined, "0 B"],
    [null, "0 B"],
    [NaN, "0 B"],
    [1, "1 B"],
    [999, "999 B"],
    [1000, "1.0 KB"],
    [1500, "1.5 KB"],
    [99_949, "99.9 KB"],
    [123_456, "123 KB"],
    [999_949, "1000 KB"],
    [999_950, "1.0 MB"],
    [1_000_000, "1.0 MB"],
    [92_041_822_208, "92.0 GB"],
    [999_950_000_000, "1.0 TB"],
    [1.5e15, "1500 TB"],
  ];
  it.each(cases)("%s bytes in English read %s", (bytes, text) => {
    setLocale("en");
    expect(formatBytes(bytes)).toBe(text);
  });

  it("uses a decimal comma in Portuguese", () => {
    setLocale("pt-BR");
    expect(formatBytes(1500)).toBe("1,5 KB");
    expect(formatBytes(123_456)).toBe("123 KB");
  });
});

describe("other formatters", () => {
  it("formatGb keeps one decimal and localizes it", () => {
    setLocale("en");
    expect(formatGb(92_041_822_208)).toBe("92.0 GB");
    expect(formatGb(-3)).toBe("0.0 GB");
    setLocale("pt-BR");
    expect(formatGb(92_041_822_208)).toBe("92,0 GB");
  });

  // Under 0.1 GB one decimal of GB reads as nothing: the unit that shows the size is used.
  const small: [number, string, string][] = [
    [0, "0.0 GB", "0,0 GB"],
    [5_300_000, "5.3 MB", "5,3 MB"],
    [99_900_000, "99.9 MB", "99,9 MB"],
    [100_000_000, "0.1 GB", "0,1 GB"],
  ];
  it.each(small)("formatGb of %i bytes", (bytes, en, pt) => {
    setLocale("en");
    expect(formatGb(bytes)).toBe(en);
    setLocale("pt-BR");
    expect(formatGb(bytes)).toBe(pt);
  });

  it("localizeDecimal replaces only the first point in Portuguese", () => {
    setLocale("pt-BR");
    expect(localizeDecimal("1.2.3")).toBe("1,2.3");
    setLocale("en");
    expect(localizeDecimal("1.2")).toBe("1.2");
  });

  it("formatPercent and formatUptime", () => {
    expect(formatPercent(1, 3)).toBe(33);
    expect(formatPercent(5, 0)).toBe(0);
    expect(formatUptime(3 * 86400 + 4 * 3600 + 59)).toBe("3d 4h");
    expect(formatUptime(5 * 3600 + 12 * 60 + 30)).toBe("5h 12m");
  });
});
