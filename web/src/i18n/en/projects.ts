import type { Dictionary } from "../types";

export const projects: Dictionary = {
  scanFailed: "Could not search for build folders",
  title: "Projects",
  subtitle:
    "Old build folders (node_modules, target, venv, DerivedData…) in your code folders. Everything comes back with a build or an install.",
  rootsTitle: "Where to look",
  rescan: "Scan again",
  removeRoot: "Stop searching in {path}",
  rootMissing: "Folder not found",
  addPlaceholder: "~/Work/clients",
  addLabel: "Project folder to add",
  add: "Add folder",
  rootsHint:
    "We only search inside your user folder. A folder only counts as a build folder if the project has the right file next to it (package.json, Cargo.toml, Package.swift…).",
  foundTitle: "{count} build folder(s) · {size}",
  scanning: "Looking for build folders…",
  scanningHint: "Going through your projects. Large folders take a few seconds.",
  selectOld: "Select old ones",
  selectNone: "Select none",
  emptyTitle: "No build folders found",
  emptyBody:
    "Your projects are lean. Add another folder above if your code lives somewhere else.",
  recentNote:
    '{count} project(s) touched in the last 7 days are marked Recent and are left out of "Select old ones".',
  listLabel: "Build folders found",
  recent: "Recent",
  recentTip:
    "Project touched in the last 7 days. Removing it means reinstalling or rebuilding.",
  daysAgo: "{days} day(s) ago",
  selectedTotal: "Selected: {size}",
  moveToTrash: "Move to Trash",
  confirmTitle: "Move the build folders to the Trash?",
  confirmBody:
    "{count} folder(s), {size}. Your code is not touched. To rebuild: npm install, cargo build, pod install etc. You can undo from History.",
  confirmRecent:
    "A recent project is selected: it will need an install or build next time you open it.",
  done: "{count} build folder(s) in the Trash ({size}).",
  cachesHint:
    "Tool caches (npm, pip, Xcode, Docker, Homebrew, AI apps, Slack, Figma…) live in Clean.",
  openClean: "Open Clean",
  buildFoldersTitle: "Build folders",
  today: "today",
};

export const devclean: Dictionary = {
  advanced: "Advanced mode",
  advancedHint:
    "Shows worktrees with changes, developer tool caches and commands like brew cleanup and docker prune.",
  advancedWarnTitle: "Turn on advanced mode?",
  advancedWarnBody:
    "More aggressive items appear: worktrees with uncommitted changes, npm/pnpm/Cargo/Xcode caches and the tools' own commands (simctl, brew, docker, git gc). Nothing is pre-selected and everything goes through a preview and a confirmation. Use it if you know what each item is.",
  advancedWarnOk: "Turn on advanced mode",
  cachesTitle: "Developer tool caches · {size}",
  cachesIntro:
    "Packages and files your tools downloaded or generated. Nothing is pre-selected; everything goes to the Trash and comes back with the next install or build.",
  cachesListLabel: "Developer tool caches",
  cachesEmpty: "No developer tool caches found.",
  cachesClean: "Move caches to Trash",
  cachesConfirmTitle: "Move the developer caches to the Trash?",
  cachesConfirmBody:
    "{count} cache(s), {size}. The next install or build downloads or rebuilds what it needs.",
  cachesDone: "{size} of developer caches in the Trash.",
  wtTitle: "Git worktrees · {count} · {size}",
  atLeast: "at least {size}",
  wtScanning: "Git worktrees",
  wtScanningHint: "Looking for worktrees in your repositories…",
  wtIntro:
    "Extra repository copies made by git worktree (Cursor, Conductor, Codex, Claude Code…). Removing moves the folder to the Trash and runs git worktree prune. The branch stays in the repository, so your commits are not lost.",
  wtNoGit:
    "git not found. Install the Xcode Command Line Tools (xcode-select --install) to see worktrees.",
  wtGitUnknown: "Could not tell whether git is installed, so no worktree is listed: {reason}.",
  wtEmpty: "No worktrees found",
  wtEmptyBody:
    "We searched the folders above plus ~/conductor, ~/orca and ~/.cursor/worktrees.",
  wtListLabel: "Worktrees of {repo}",
  wtUnreadable: "git could not read this repository, so its worktrees are not listed: {reason}",
  wtGitStopped:
    "{reason}, so the scan stopped running it: {count} repository(s) were not examined. Scan again once git answers.",
  wtNotExamined: "Not examined",
  wtLeftOut: "Not examined: {reason}. It cannot be removed here.",
  wtMain: "Main: {path}",
  wtDetached: "(no branch)",
  wtDirty: "{count} change(s)",
  wtDirtyTip:
    "There are uncommitted changes. They only exist in this folder and would go to the Trash with it.",
  wtDirtyUnknown: "Has changes",
  wtHeadNotRead: "Commit not read",
  wtHeadNotReadTip: "git could not say which commit this worktree is on, so when it was last committed to and whether it is merged are not known. git said: {detail}",
  wtSizeNotReadTip: "Part of this folder could not be read: its size counts only what was read. {detail}",
  wtNotReadPlace: "{path} — {reason}",
  wtNotRead: "{count} place(s) could not be read: a repository with worktrees there may be missing from this list.",
  wtStatusNotRead: "Changes not read",
  wtStatusNotReadTip: "git could not say whether there are uncommitted changes: {reason}. git said: {detail}",
  wtMerged: "Merged",
  wtMergedTip: "All commits are already in the default branch ({branch}).",
  wtNotMerged: "Not merged",
  wtNotMergedTip:
    "Some commits are not in the default branch yet. They stay on the branch after the folder is removed.",
  wtNoCommits: "No commits",
  wtLocked: "Locked",
  wtLockedTip:
    "git marked this worktree as locked (git worktree lock). Unlock it in Terminal if you want to remove it.",
  wtGone: "Folder gone",
  wtGoneTip:
    "The folder no longer exists; only its record in .git is left. Use “Clean stale records”.",
  wtPrunePassesLocked: "Locked: cleaning stale records leaves its record. Unlock it in Terminal to let it go.",
  wtPrunePassesBy: "Cleaning stale records leaves its record: it was not read as that of a folder that is gone.",
  wtEnv: ".env",
  wtEnvTip:
    "Holds .env files (secrets and local settings). Make sure you have a copy elsewhere before removing it.",
  wtLastCommit: "last commit {days} day(s) ago",
  wtSelectSafe: "Select clean and merged",
  wtSelectNone: "Select none",
  wtNeedsAdvanced:
    "Has uncommitted changes: turn on advanced mode to remove it.",
  wtPrune: "Clean stale records ({count})",
  wtRemove: "Remove worktrees",
  wtSelected: "Selected: {size}",
  wtConfirmTitle: "Remove the selected worktrees?",
  wtConfirmBody:
    "{count} worktree(s), {size}. Then we run git worktree prune. Branches stay in the repository and the main folder is never touched. You can get the folder back from the Trash.",
  wtConfirmRejected: "These are left out:",
  wtConfirmDirty:
    "{count} selected with uncommitted changes. Those changes only exist in that folder.",
  wtConfirmDirtyAck:
    "I understand: the uncommitted changes go to the Trash with the folder",
  wtDone:
    "{count} worktree(s) in the Trash ({size}). git worktree prune ran in {repos} repository(ies).",
  wtPruneTitle: "Clean stale records?",
  wtPruneBody:
    "Runs git worktree prune. It only deletes the .git record of worktrees whose folders no longer exist. None of your files are touched.",
  wtPruneNone: "Nothing to clean.",
  wtPruneDone: "Records cleaned: {count}.",
  wtRecordsKept:
    "{count} worktree record(s) here that git's prune would keep: what they name could not be examined, so it is not known to be gone:",
  wtPruneKept:
    "{count} worktree record(s) kept from git's prune: their folder could not be reached, so it is not known to be gone:",
  locksLeft:
    "git was stopped at its time limit and left {count} lock file(s). Once no git runs in that repository, remove them, or git will refuse its next change there:",
  wtPruneFailed: "git worktree prune did not run in {count} repository(ies):",
  toolsTitle: "Tool commands",
  toolsIntro:
    "The tools' own commands. We show a preview first; nothing runs until you confirm. These delete for good (they skip the Trash).",
  toolsScanning: "Asking the tools what they can free…",
  toolsNotInstalled: "Not installed or not running",
  toolsScanFailed: "Couldn't ask it: {reason}",
  toolsFailedBadge: "Failed",
  toolsNothing: "Nothing to clean",
  toolsUpTo: "up to {size}",
  toolsRun: "Preview…",
  toolsConfirmTitle: "Run {cmd}?",
  toolsConfirmBody:
    "This deletes for good through the tool itself (it does not go to the Trash).",
  toolsConfirmPreview: "The tool's preview:",
  toolsConfirmOk: "Run now",
  toolsDone: "{cmd}: done.",
  toolsFailed: "{cmd} failed: {error}",
  tool: {
    simctl_unavailable: "Simulators with no iOS installed",
    brew_cleanup: "Homebrew: old versions",
    docker_prune: "Docker: unused items",
    git_gc: "Compact repository (git gc)",
  },
  toolCmd: {
    simctl_unavailable: "xcrun simctl delete unavailable",
    brew_cleanup: "brew cleanup",
    docker_prune: "docker system prune -f",
    git_gc: "git gc",
  },
  toolDesc: {
    simctl_unavailable:
      "Simulators for iOS versions Xcode no longer has. Command: xcrun simctl delete unavailable.",
    brew_cleanup:
      "Old formula versions and saved downloads. Command: brew cleanup (preview with brew cleanup -n).",
    docker_prune:
      "Stopped containers, unused networks, untagged images and build cache. Volumes and tagged images stay. Command: docker system prune -f.",
    git_gc:
      "Large .git folder. git gc packs the history without deleting any commit.",
  },
  gitSize: ".git is {size}",
  whitelistNotReadHint: "Caches it protects may be listed here, so nothing is selected for you, and cleaning waits until the list can be read.",
  wtLastCommitToday: "last commit today",
  wtLeftOutBadge: "Not examined",
};
