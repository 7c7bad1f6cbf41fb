import type { Dictionary } from "../types";

export const large: Dictionary = {
  title: "Large files",
  subtitle:
    "The biggest files in the folders you choose. Check what you no longer need and send it to the Trash.",
  filtersTitle: "Where and what to look for",
  filtersHelp:
    "We only look inside your user folder and show up to 500 files, largest first.",
  directoriesLabel: "Folders",
  directoriesPlaceholder: "Downloads, Desktop, Documents",
  directoriesHelp:
    "Separate them with commas. Names without ~ or / are taken from your user folder.",
  minSizeLabel: "Minimum size (MB)",
  minSizeHelp: "Only files of at least this size.",
  minAgeLabel: "Unused for (days)",
  minAgePlaceholder: "any date",
  minAgeHelp:
    "Only files not modified for at least this many days. Empty shows them all.",
  scanButton: "Search",
  scanning: "Searching…",
  progress: "Looking for large files… busy folders take a little while.",
  filesFound: "{count} file(s) found",
  noneInRead: "No large files in what could be read",
  noFilesHint:
    "No files match these filters. Try a smaller minimum size or other folders.",
  modified: "Modified on {date}",
  selected: "Selected",
  trashButton: "Move to Trash",
  reportTitle: "Result",
  reportSuccess: "{count} file(s) went to the Trash ({size}).",
  reportErrors: "Some files were not moved:",
  confirmTitle: "Move to the Trash?",
  confirmBody:
    "{count} file(s), {size}, will go to the Trash. You can undo it from History.",
  confirmLabel: "Move to Trash",
};
