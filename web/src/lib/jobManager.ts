// One place where concurrent requests for the same back-end work are merged: a second
// run of a running job id joins the first instead of calling the back end again.

export type JobStatus = "running" | "success" | "error" | "cancelled";

export interface JobRecord<T = unknown> {
  id: string;
  status: JobStatus;
  progress?: number;
  startedAt: number;
  completedAt?: number;
  result?: T;
  error?: unknown;
}

export interface Job<T> {
  execute: (signal: AbortSignal) => Promise<T>;
}

export type JobListener = (jobs: Map<string, JobRecord>) => void;

export const JOB_POLL_MS = 100;

export class JobManager {
  private jobs = new Map<string, JobRecord>();
  private controllers = new Map<string, AbortController>();
  private running = new Map<string, Promise<unknown>>();
  private listeners = new Set<JobListener>();
  // Bumped by clear(): a run begun before it, and whoever joined it, end unheard.
  private generation = 0;

  run<T>(id: string, job: Job<T>): Promise<T> {
    const current = this.running.get(id);
    if (current && this.jobs.get(id)?.status === "running") return this.join<T>(id, current as Promise<T>);
    const run = this.start(id, job);
    this.running.set(id, run);
    const forget = () => {
      if (this.running.get(id) === run) this.running.delete(id);
    };
    run.then(forget, forget);
    return run;
  }

  private async start<T>(id: string, job: Job<T>): Promise<T> {
    const controller = new AbortController();
    const startedAt = Date.now();
    const generation = this.generation;
    this.controllers.set(id, controller);
    this.jobs.set(id, { id, status: "running", progress: 0, startedAt });
    this.notify();
    let result: T;
    try {
      result = await job.execute(controller.signal);
    } catch (error) {
      if (generation !== this.generation) return unheard<T>();
      const completedAt = Date.now();
      this.jobs.set(
        id,
        controller.signal.aborted
          ? { id, status: "cancelled", startedAt, completedAt }
          : { id, status: "error", error, startedAt, completedAt },
      );
      this.notify();
      throw error;
    } finally {
      if (this.controllers.get(id) === controller) this.controllers.delete(id);
    }
    if (generation !== this.generation) return unheard<T>();
    this.jobs.set(id, { id, status: "success", result, progress: 100, startedAt, completedAt: Date.now() });
    this.notify();
    return result;
  }

  // A second caller hears the first run's own answer, as soon as it comes.
  private join<T>(id: string, run: Promise<T>): Promise<T> {
    return run.catch((error: unknown) => {
      if (this.jobs.get(id)?.status === "error") throw error;
      throw new Error("Job cancelled or not found");
    });
  }

  cancel(id: string): void {
    this.controllers.get(id)?.abort();
  }

  getJob(id: string): JobRecord | undefined {
    return this.jobs.get(id);
  }

  getAllJobs(): JobRecord[] {
    return [...this.jobs.values()];
  }

  /**
   * Forgets one job, or every job. Forgetting every job also silences the runs in flight:
   * their records are not written and their callers and waiters never hear back.
   */
  clear(id?: string): void {
    if (id === undefined) {
      this.generation += 1;
      this.running.clear();
      this.jobs.clear();
      this.controllers.clear();
    } else {
      this.jobs.delete(id);
      this.running.delete(id);
      this.controllers.delete(id);
    }
    this.notify();
  }

  subscribe(listener: JobListener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener(new Map(this.jobs));
  }
}

function unheard<T>(): Promise<T> {
  return new Promise<T>(() => undefined);
}

export const jobManager = new JobManager();
