// One place where concurrent requests for the same back-end work are merged: a second
// run of a running job id waits for the first instead of calling the back end again.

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
  private listeners = new Set<JobListener>();

  run<T>(id: string, job: Job<T>): Promise<T> {
    if (this.jobs.get(id)?.status === "running") return this.waitFor<T>(id);
    return this.start(id, job);
  }

  private async start<T>(id: string, job: Job<T>): Promise<T> {
    const controller = new AbortController();
    const startedAt = Date.now();
    this.controllers.set(id, controller);
    this.jobs.set(id, { id, status: "running", progress: 0, startedAt });
    this.notify();
    try {
      const result = await job.execute(controller.signal);
      this.jobs.set(id, { id, status: "success", result, progress: 100, startedAt, completedAt: Date.now() });
      this.notify();
      return result;
    } catch (error) {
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
  }

  private waitFor<T>(id: string): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const timer = setInterval(() => {
        const job = this.jobs.get(id);
        if (job?.status === "running") return;
        clearInterval(timer);
        if (job?.status === "success" && job.result !== undefined) resolve(job.result as T);
        else if (job?.status === "error") reject(job.error);
        else reject(new Error("Job cancelled or not found"));
      }, JOB_POLL_MS);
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

  clear(id?: string): void {
    if (id === undefined) {
      this.jobs.clear();
      this.controllers.clear();
    } else {
      this.jobs.delete(id);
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

export const jobManager = new JobManager();
