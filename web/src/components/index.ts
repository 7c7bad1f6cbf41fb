// Shared building blocks of every screen.
export { Card } from "./Card";
export { PageHeader } from "./PageHeader";
export { Toggle } from "./Toggle";
export { RingGauge } from "./RingGauge";
export { UsageBar, usageTone } from "./UsageBar";
export { Badge } from "./Badge";
export type { BadgeTone } from "./Badge";
export { Spinner } from "./Spinner";
export { ErrorNote } from "./ErrorNote";
export { PathText, splitPath } from "./PathText";
export { ItemIcon, TINTS } from "./ItemIcon";
export type { IconSpec, Tint } from "./ItemIcon";
export { AppIcon, loadAppIcon } from "./AppIcon";
export { ConfirmDialog } from "./ConfirmDialog";
export { useDialogFocus } from "./dialogFocus";
export { StatusBadge } from "./StatusBadge";
export { ExplanationPanel } from "./ExplanationPanel";
export type { ExplanationPanelProps } from "./ExplanationPanel";
