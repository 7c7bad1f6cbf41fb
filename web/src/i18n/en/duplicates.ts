import type { Dictionary } from "../types";

export const duplicates: Dictionary = {
  title: "Duplicates",
  subtitle:
    "Files with the same content in different folders. At least one copy of each always stays; the result is kept here while the app is open.",
  tabsAria: "Kind of search",
  tabExact: "Exact copies",
  tabSimilar: "Similar photos",
  filtersTitle: "Where to look",
  filtersHelp:
    "We compare the files' content, not just their names. Folders without ~ or / are taken from your user folder.",
  directoriesLabel: "Folders",
  directoriesPlaceholder: "Documents, Downloads, Pictures, Movies",
  maxHashLabel: "Compare content up to (GB)",
  maxHashHelp:
    "Larger files are compared by size only, so the search doesn't take too long.",
  scanButton: "Find duplicates",
  scanning: "Searching…",
  notScannedYet:
    "Pick the folders and click Find duplicates. Nothing is checked for you.",
  scanningLong: "Comparing files… large folders can take a few minutes.",
  noDuplicates: "No duplicate files in these folders.",
  groupsFound: "{count} group(s) of duplicates",
  noneInRead: "No duplicates in what could be read",
  markExtras: "Check the extra copies",
  clearSelection: "Uncheck all",
  nothingPreselected:
    "Nothing is checked for you. The last copy in each group can't be checked.",
  sizeOnly: "Only the size matches",
  sizeOnlyNotMarked:
    "These files were too large to compare in full, so they are never checked for you: open them and check one yourself only if they really are the same.",
  copiesN: "{count} identical file(s)",
  markCopy: "Check {name}",
  keep: "Stays",
  toDelete: "To the Trash:",
  filesN: "{count} file(s)",
  deleteButton: "Move to Trash",
  confirmTitle: "Move the copies to the Trash?",
  confirmBody:
    "{count} file(s), {size}, will go to the Trash. One copy of each group stays. You can undo it from History.",
  confirmLabel: "Move to Trash",
  reportTitle: "Result",
  reportSuccess: "{count} file(s) went to the Trash.",
  reportErrors: "Some files were not moved:",
};

export const similar: Dictionary = {
  subtitle:
    "Nearly identical photos (bursts, edited versions, repeated screenshots). You choose what goes; we suggest which one to keep.",
  filtersTitle: "Where to look for photos",
  help:
    "We compare a small copy of each photo. The first search is slower; later ones reuse what was already read.",
  directoriesLabel: "Folders (comma-separated)",
  safetyNote:
    "The Photos library is never touched. Checked photos go to the Trash and can be undone.",
  scanButton: "Find similar photos",
  scanning: "Searching…",
  scanningLong: "Comparing photos… with many photos this can take a few minutes.",
  notScannedYet: "Pick the folders and click Find similar photos.",
  groupsFound: "{count} group(s) of similar photos",
  scanned: "{count} photo(s) analysed",
  unreadable: "{count} couldn't be read",
  truncated: "stopped at the 20,000-photo limit",
  none: "No similar photos in these folders.",
  noneInRead: "No similar photos in what could be read",
  selectCopies: "Check all but the suggested one",
  clearSelection: "Uncheck all",
  groupSize: "{count} photo(s)",
  reclaimable: "frees {size}",
  distance: "difference {n}",
  suggestedKeep: "Suggested to keep",
  selectPhoto: "Check this photo",
  toTrash: "To the Trash:",
  filesN: "{count} photo(s)",
  deleteButton: "Move to Trash",
  confirmTitle: "Move the photos to the Trash?",
  confirmBody:
    "{count} photo(s), {size}, will go to the Trash. You can undo it from History.",
  confirmLabel: "Move to Trash",
  reportTitle: "Result",
  reportSuccess: "{count} photo(s) went to the Trash.",
  reportErrors: "Some photos were not moved:",
};
