export function splitPath(path: string): { head: string; tail: string } {
  const trimmed = path.replace(/\/+$/, "");
  const cut = trimmed.lastIndexOf("/");
  if (cut <= 0) return { head: "", tail: path };
  return { head: path.slice(0, cut + 1), tail: path.slice(cut + 1) };
}

export function PathText({ path, className }: { path: string; className?: string }) {
  const { head, tail } = splitPath(path);
  return (
    <span className={className ? `path-text ${className}` : "path-text"} title={path}>
      {head && <span className="path-head">{head}</span>}
      <span className="path-tail">{tail}</span>
    </span>
  );
}
