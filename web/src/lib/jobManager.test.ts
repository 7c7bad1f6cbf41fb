import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { JobManager } from "./jobManager";

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("JobManager", () => {
  it("joins a second run of a running id: one back-end call, the same result", async () => {
    const jobs = new JobManager();
    const work = deferred<string>();
    const execute = vi.fn(() => work.promise);
    const second = vi.fn(() => Promise.resolve("other"));
    const a = jobs.run("scan-caches", { execute });
    const b = jobs.run("scan-caches", { execute: second });
    expect(jobs.getJob("scan-caches")?.status).toBe("running");
    work.resolve("done");
    await vi.advanceTimersByTimeAsync(100);
    await expect(a).resolves.toBe("done");
    await expect(b).resolves.toBe("done");
    expect(execute).toHaveBeenCalledTimes(1);
    expect(second).not.toHaveBeenCalled();
    expect(jobs.getJob("scan-caches")).toMatchObject({ status: "success", progress: 100, result: "done" });
  });

  it("hands the first run's failure to every waiting caller", async () => {
    const jobs = new JobManager();
    const work = deferred<string>();
    const a = jobs.run("x", { execute: () => work.promise });
    const b = jobs.run("x", { execute: () => Promise.resolve("never") });
    const failure = { code: "io", message: "m" };
    const checkA = expect(a).rejects.toBe(failure);
    const checkB = expect(b).rejects.toBe(failure);
    work.reject(failure);
    await vi.advanceTimersByTimeAsync(100);
    await checkA;
    await checkB;
    expect(jobs.getJob("x")).toMatchObject({ status: "error", error: failure });
  });

  it("a cancelled job that ignores its signal still ends as success", async () => {
    const jobs = new JobManager();
    const work = deferred<number>();
    const run = jobs.run("j", { execute: () => work.promise });
    jobs.cancel("j");
    work.resolve(3);
    await expect(run).resolves.toBe(3);
    expect(jobs.getJob("j")?.status).toBe("success");
  });

  it("a job that gives up on its signal ends as cancelled, and waiters are told so", async () => {
    const jobs = new JobManager();
    const run = jobs.run("j", {
      execute: (signal) => new Promise((_, reject) => signal.addEventListener("abort", () => reject(new Error("aborted")))),
    });
    const waiter = jobs.run("j", { execute: () => Promise.resolve(1) });
    const checkRun = expect(run).rejects.toThrow("aborted");
    const checkWaiter = expect(waiter).rejects.toThrow("Job cancelled or not found");
    jobs.cancel("j");
    await vi.advanceTimersByTimeAsync(100);
    await checkRun;
    await checkWaiter;
    expect(jobs.getJob("j")?.status).toBe("cancelled");
  });

  it("notifies listeners with a copy of the records and runs the same id again after it ends", async () => {
    const jobs = new JobManager();
    const seen: string[] = [];
    const stop = jobs.subscribe((all) => seen.push(all.get("k")?.status ?? "none"));
    await jobs.run("k", { execute: async () => 1 });
    await expect(jobs.run("k", { execute: async () => 2 })).resolves.toBe(2);
    jobs.clear("k");
    stop();
    await jobs.run("k", { execute: async () => 3 });
    expect(seen).toEqual(["running", "success", "running", "success", "none"]);
    expect(jobs.getAllJobs().map((j) => j.result)).toEqual([3]);
  });

  it("after clearing every job, a run and a wait in flight are never heard and the next run calls again", async () => {
    const jobs = new JobManager();
    let answer!: (value: string) => void;
    const heard: string[] = [];
    void jobs.run("j", { execute: () => new Promise<string>((resolve) => (answer = resolve)) }).then((v) => heard.push(`run ${v}`));
    void jobs.run("j", { execute: async () => "joined" }).then((v) => heard.push(`wait ${v}`), () => heard.push("wait rejected"));
    jobs.clear();
    // A run after the clear is its own, not the one in flight.
    await expect(jobs.run("j", { execute: async () => "fresh" })).resolves.toBe("fresh");
    answer("old");
    await vi.advanceTimersByTimeAsync(500);
    expect(heard).toEqual([]);
    expect(jobs.getJob("j")?.result).toBe("fresh");
  });
});
