import type { Dictionary } from "../types";

export const disk: Dictionary = {
  title: "Disk map",
  subtitle:
    "See where your space goes, folder by folder, and send what you no longer need to the Trash.",
  configTitle: "What to map",
  rootLabel: "Folder",
  rootPlaceholder: "~ (your user folder)",
  rootHelp:
    "A folder inside your user folder, such as ~/Downloads or ~/Library. Empty maps your whole user folder.",
  depthLabel: "Depth",
  depthHelp: "How many levels of subfolders to show. More levels show more detail but take longer.",
  scanButton: "Map",
  rescan: "Map again",
  rescanHint: "Reads the disk again instead of using the kept map.",
  cancel: "Cancel",
  progressFull: "Reading the disk… large folders take a little while.",
  progressDeeper: "Opening this folder in more detail…",
  progressCount: "{count} item(s) read",
  progressCurrent: "Now in {folder}",
  partialNote:
    "Partial map: reading stopped after {count} item(s). Sizes may be smaller than they really are.",
  unreadableNote: "{count} item(s) couldn't be read (no permission) and were left out.",
  scanFailed: "Couldn't map it: {detail}",
  jobRefresh: "The folder refresh",
  emptyResult: "Pick a folder and click Map to see what takes up space in it.",
  navTitle: "Inside {name}",
  breadcrumb: "Folder path",
  sizeMeaning: "Space really taken on disk, counting everything inside.",
  mapShare: "{pct}% of the map",
  sizeMeaningFloor: "Space taken on disk by what could be read: a folder inside could not be read, so it holds more.",
  sizeNotRead: "This folder could not be read: what it holds and its size are not known. Try reading it again.",
  notReadNoTrash: "Nothing is offered on a folder that could not be read: read it again first.",
  backButton: "Back",
  trashButton: "Move to Trash",
  trashTooltipOk: "Moves this folder to the Trash. You can undo it from History.",
  trashTooltipCaution:
    "Careful: this folder usually holds app or system data. Review it before moving it.",
  topFolders: "Largest items",
  topNotRead: "not read",
  topNotReadHint: "{path} could not be read: its size is not known.",
  treemapOf: "Map of {name}",
  otherItems: "Other items",
  othersCount: "{count} other item(s)",
  leafTitle: "Folder without details",
  leafBody: "The map hasn't opened what's inside this folder yet. Read one more level to see it.",
  scanDeeper: "Show more detail",
  ctxOpen: "Open",
  ctxReveal: "Show in Finder",
  ctxTrash: "Move to Trash",
  deniedCount: "{count} folder(s) without read permission",
  deniedRetry: "Try again",
  riskCaution: "Caution",
  riskUsuallyOk: "Usually fine to clean",
  riskPersonal: "Your files",
  riskUnknown: "Unknown",
  confirmTitle: "Move to the Trash?",
  confirmBody: "{path} will go to the Trash.",
  confirmCaution:
    "This folder usually holds data that apps or macOS use. Only go on if you know what's in it.",
  confirmLabel: "Move to Trash",
  folders: {
    containers: {
      blurb: "Data of macOS sandboxed apps: each app's documents, settings and caches.",
      trash: "Deleting here can make apps lose documents and settings.",
    },
    groupContainers: {
      blurb: "Data shared by apps of the same maker (Office, iCloud, messages).",
      trash: "Deleting here can make several apps lose data at once.",
    },
    caches: {
      blurb: "Caches that apps rebuild on their own.",
      trash: "Usually fine to move to the Trash; apps rebuild what they need. The Clean screen, which goes app by app, is the better way.",
    },
    logs: {
      blurb: "Diagnostic logs of apps and the system.",
      trash: "Usually fine to move to the Trash; they only help tech support.",
    },
    applicationSupport: {
      blurb: "App data: databases, accounts, plug-ins and settings.",
      trash: "Deleting here can make apps lose data and logins. Use Uninstall to remove an app with its leftovers.",
    },
    preferences: {
      blurb: "Settings of apps and macOS (.plist files).",
      trash: "Deleting them resets apps to their factory settings.",
    },
    library: {
      blurb: "Your user Library: data, caches and settings of every app.",
      trash: "Never move the whole Library; open the folders inside and choose.",
    },
    downloads: {
      blurb: "Files you downloaded.",
      trash: "These are your files: check what's there before moving it.",
    },
    documents: {
      blurb: "Your documents.",
      trash: "These are your files: check what's there before moving it.",
    },
    desktop: {
      blurb: "The files on your Desktop.",
      trash: "These are your files: check what's there before moving it.",
    },
    movies: {
      blurb: "Your videos and video projects.",
      trash: "These are your files: check what's there before moving it.",
    },
    pictures: {
      blurb: "Your pictures, including the Photos library.",
      trash: "Never move the Photos library from here; use the Photos app itself.",
    },
    music: {
      blurb: "Your music and audio projects.",
      trash: "These are your files: check what's there before moving it.",
    },
    applications: {
      blurb: "Apps installed just for you.",
      trash: "To remove an app with its leftovers, use Uninstall.",
    },
    trash: {
      blurb: "What's already in the Trash.",
      trash: "To free this space, empty the Trash on the Trash screen.",
    },
    derivedData: {
      blurb: "Xcode's intermediate builds and indexes.",
      trash: "Fine to move to the Trash; Xcode rebuilds it on the next build (which takes longer).",
    },
    deviceSupport: {
      blurb: "Symbols Xcode downloads for each iOS version of your devices.",
      trash: "Fine to move to the Trash; Xcode downloads them again when you connect the device.",
    },
    simulator: {
      blurb: "Xcode simulators and their data.",
      trash: "Better delete simulators in Xcode or on the Projects screen (advanced mode).",
    },
    nodeModules: {
      blurb: "Dependencies of a JavaScript project.",
      trash: "Fine to move to the Trash; npm install brings it back.",
    },
    npmCache: {
      blurb: "npm's package cache.",
      trash: "Fine to move to the Trash; npm downloads again when needed.",
    },
    cargo: {
      blurb: "Rust tools and package cache (Cargo).",
      trash: "The cache can go; installed tools (rustup, binaries) go too if you move the whole folder.",
    },
    gradle: {
      blurb: "Gradle's cache and distributions.",
      trash: "Fine to move to the Trash; the next build downloads again (it takes longer).",
    },
    home: {
      blurb: "Your user folder: your own files and the data of every app you use.",
      trash: "Never move the whole user folder; open the folders inside and choose.",
    },
    generic: {
      blurb: "A folder of no known kind.",
      trash: "Check what's inside before moving it.",
    },
  },
  whitelistNotReadHint: "Folders it protects may show in the map: look twice before moving one to the Trash.",
};
