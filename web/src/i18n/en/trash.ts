import type { Dictionary } from "../types";

export const undo: Dictionary = {
  toastTitle: "{count} item(s) moved to the Trash",
  button: "Undo",
  restoredAll: "Everything is back in place.",
  restoredSome: "{restored} of {total} item(s) came back.",
  seeHistoryHint: "See History for what stayed in the Trash and why.",
  openHistory: "Open History",
};

export const history: Dictionary = {
  title: "History",
  subtitle:
    "What went to the Trash in recent cleanups. You can undo while the items are still there.",
  emptyTitle: "Nothing here yet",
  emptyBody:
    "When you clean or uninstall something, it shows up here with an Undo option.",
  unreadable:
    "The saved history couldn't be read, so earlier actions don't show here and can't be undone from here. The file is kept aside, never deleted. What they moved may still be in the Trash: open it in Finder and use “Put Back”.",
  items: "{count} item(s)",
  restoredCount: "{count} restored",
  showItems: "Show items",
  entryRestored: "restored",
  nothingToUndo: "Nothing to undo for this action.",
  cannotGoBack:
    "{count} item(s) are still in the Trash but can't go back from here: the way back to where they came from has changed since (for example, a link now stands on it). Nothing is moved; open the Trash and use “Show in Finder” to decide.",
  revealInTrash: "Show in Trash",
  detached:
    "{name} came back as a plain folder, not as a git worktree: git's record of it did not come back — {reason}. Your files are all there. Put the record back from the Trash, or rename the folder, run git -C {repo} worktree add {path} <branch> and copy your changes into the new folder.",
  detachedGone:
    "{name} came back as a plain folder, not as a git worktree: git's record of it did not come back — {reason}. Your files are all there. To make it a worktree again, rename the folder, run git -C {repo} worktree add {path} <branch> and copy your changes into the new folder.",
  recordOf: "git's record of {name}",
  recordStayed: "it stayed in the Trash",
  footnote:
    "We keep the last 20 actions. Undo only puts an item back if its original spot is free — nothing is ever overwritten. Emptied the Trash? Then it can't come back.",
  source: {
    clean: "Cleanup",
    uninstall: "Uninstall",
    files: "Files",
    orphans: "Leftovers of removed apps",
    forgotten: "Installers and backups",
    privacy: "Privacy",
    projects: "Projects (build)",
    worktrees: "Git worktrees",
    optimize: "Optimize",
  },
  reason: {
    already_restored: "was already back",
    unknown:
      'macOS didn\'t say where the item went; open the Trash in Finder and use "Put Back"',
    not_in_trash: "is no longer in the Trash",
    original_occupied:
      "something with that name already exists in the original spot; nothing was overwritten",
    invalid: "invalid path in history; skipped for safety",
    failed:
      "macOS didn't allow the move; open the Trash and drag the item back",
  },
  /** What refused a restore, when the engine named it beside the reason "failed". */
  cause: {
    link: "a folder on its way back is now a link, which could lead it somewhere else; it was left in the Trash. Don't drag it back by hand: check that folder in Finder first",
    changed: "another item now lies in the Trash under its name, not the one that was moved; nothing was moved",
    not_a_folder: "part of its way back is no longer a folder; it was left in the Trash",
    refused: "it could not be moved back: {reason}",
  },
  /** A session some of whose items cannot come back. */
  stuckCount: "{count} can't come back",
  stuckSize: "Size of everything this action moved, including the {count} item(s) that can't come back",
  undoSome: "Undo puts back {count} of {total} item(s); the others can't come back (see Show items).",
  unchecked: {
    trash: "could not be checked: the Trash could not be read, so whether it is still there is unknown",
    wayBack: "could not be checked: a place on its way back could not be read, so whether it can go back is unknown",
  },
  uncheckedCount: "{count} could not be checked",
  undoUnchecked: "Undo puts back {count} of {total} item(s) for sure; {unchecked} could not be checked (see Show items).",
};

export const trash: Dictionary = {
  title: "Trash",
  subtitle:
    "See what's in the Trash, put back what Nimbra moved, or delete for good.",
  refresh: "Refresh",
  count: "{count} item(s) in the Trash",
  empty: "Empty Trash",
  simulateEmpty: "Simulate emptying",
  deleteSelected: "Delete selected",
  simulateSelected: "Simulate deleting selected",
  dryOffLabel: "Real mode: deletes forever",
  dryOnHint: "Nothing is deleted — we only show how much space would be freed.",
  dryOffHint: "Deleting here is permanent. We always ask before doing it.",
  itemsTitle: "Items in the Trash",
  movedOn: "Moved on {date}",
  movedUnknown: "Date unknown",
  onVolume: "on drive {volume}",
  byNimbra: "Moved by Nimbra",
  from: "came from {folder}",
  openHistory: "See in History",
  restore: "Put Back",
  restoreHint:
    "Returns it to where it was. If something is already there, nothing is overwritten.",
  originUnread: "where it came from could not be read",
  historyUnread:
    "The undo history could not be read, so where these items came from is not known here and they can't be put back from this screen. Use “Put Back” in Finder.",
  notRestorable: "can't be put back from here",
  notRestorableHint:
    "Since it was moved, the item or the way back to where it came from has changed (for example, a link now stands on the way), or that place is outside what Nimbra puts back. Nothing is moved from here; use “Show in Finder” to decide.",
  reveal: "Show in Finder",
  restored: "{name} is back where it was.",
  unreadTitle: "Part of the Trash could not be read: what it holds is not shown, and emptying leaves it alone.",
  unreadHint:
    "A Trash folder is a plain folder of yours. If it lies on a disk that is not connected, connect the disk; if a file or a link stands in its place, move that aside in Finder; if it is locked, mend its permissions. Then click Refresh.",
  emptyTitle: "The Trash is empty",
  emptyBody: "Nothing to delete here.",
  footnote:
    "“Put Back” only shows for items Nimbra moved. For the rest, use “Show in Finder” and “Put Back” there.",
  wouldFree: "Simulation: would free {size} ({count} item(s)). Nothing was deleted.",
  freed: "Done: {size} freed ({count} item(s)).",
  freedSome: "{size} freed ({count} item(s) deleted).",
  nothingDeleted: "Nothing was deleted.",
  someFailed: "{count} item(s) couldn't be deleted.",
  confirmEmptyTitle: "Empty the Trash?",
  confirmSelectedTitle: "Delete the selected items?",
  confirmBody: "{count} item(s) ({size}) will be deleted forever.",
  confirmPermanent: "This can't be undone — not with Undo, not from History.",
  confirmEmptyLabel: "Empty forever",
  confirmSelectedLabel: "Delete forever",
  fdaTitle: "macOS didn't let us read the Trash",
  fdaBody:
    "To show what's in the Trash, Nimbra Pro needs “Full Disk Access”. Nothing leaves your Mac.",
  fdaStep1: "Click “Open System Settings”.",
  fdaStep2: "In Privacy & Security → Full Disk Access, turn on Nimbra Pro.",
  fdaStep3: "Come back here and click “Try again”.",
  fdaOpen: "Open System Settings",
  fdaRetry: "Try again",
  countSizesUnread: "{count} item(s) in the Trash; the size of {unread} could not be read whole",
  countRead: "{count} item(s), {size}, in the parts that could be read",
  countUnread: "Size not known: part of the Trash could not be read",
  unreadFolder: "could not be read",
};

export const outcome: Dictionary = {
  title: {
    simulated: "Simulation report",
    done: "Done",
    partial: "Partly done",
    none: "Nothing was removed",
  },
  badge: {
    simulated: "simulation",
    done: "done",
    partial: "partly done",
    none: "not done",
  },
  stayed: "{count} item(s) stayed in place:",
  nothingMoved: "Nothing went to the Trash.",
  unknownPath: "(no path given)",
  /** Why one item failed, by the kind the engine gave. */
  reason: {
    permission: "macOS did not allow it (no permission)",
    in_use: "it is in use",
    missing: "it is no longer there",
    not_a_folder: "part of its path is not a folder",
    not_a_file: "something that should be an ordinary file is not one",
    link_loop: "a link on its way goes round in a loop, or is one that is not followed",
    not_empty: "something is already in its place",
    other_volume: "it is on another disk",
    changed: "it changed after it was checked",
    link: "a folder git writes to leads elsewhere (a link or another disk)",
    tool_unavailable: "{tool} could not run (not installed or not allowed)",
    tool_failed: "{tool} reported a failure",
    toolTimedOut: "{tool} gave no answer in time",
    toolNotRead: "{tool}'s answer could not be read",
    timed_out: "no answer in time",
    unconfined: "this system cannot keep git inside the repository",
    not_read: "what it depends on could not be read, so it was left alone",
    other_repository: "its .git leads to another repository, so git was not run there",
    no_git_file: "it has no .git file, so git was not run there",
    other: "the system refused",
    details: "Details: {detail}",
  },
  /** What the engine said of one entry it named, for the details of a reason. */
  entry: {
    not_a_file: "{entry} is not an ordinary file",
    link: "{entry} leads elsewhere (a link, another disk or outside your user folder)",
    changed: "{entry} changed while git was running",
  },
  /** The program runner's and git's own sentences, after the program or path they name. */
  words: {
    gitNotRun: "not run, git had already given no answer in {seconds}s",
    toolNotRun: "not run: {tool} had already given no answer",
    readingOver: "not run: the time for the reading ran out",
    timedOut: "no answer in {seconds}s",
    notStarted: "could not start: {error}",
    unreadableAnswer: "unreadable answer",
    overCap: "output over {mib} MiB",
    tooManyFolders: "too many folders in the repository",
  },
};
