// The fields by which an answer marks a part it could not read, found by their type (every
// such field of api/types.ts is declared `NotRead<...>`), and the screens that read each one,
// found from the screens' code by the compiler: a screen reads a field when its own files, or
// the declarations of lib/ and hooks/ they use (followed from one to the next), read that
// field or a figure the mark names as built from the part. Components draw what a screen
// gives them; they are the screen's, not readers of their own.
import { readdirSync } from "node:fs";
import { join, relative, resolve, sep } from "node:path";
import ts from "typescript";

export interface MarkedField {
  /** "Record.field". */
  field: string;
  /** The figures the mark says are built from the part ("Record.field"): their readers read the mark too. */
  figures: string[];
}

const SRC = resolve(process.cwd(), "src");
const TYPES = join(SRC, "api", "types.ts");

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === "testing" ? [] : sources(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) && !entry.name.endsWith(".d.ts") ? [path] : [];
  });
}

/** The program of the interface's own sources (tests left out), with its checker. */
export function loadProgram(files: string[] = sources(SRC)): ts.Program {
  return ts.createProgram(files, {
    target: ts.ScriptTarget.ES2022,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    jsx: ts.JsxEmit.ReactJSX,
    strict: true,
    skipLibCheck: true,
    noEmit: true,
    types: [],
  });
}

/** The mark's own symbol property on a type, when the type (or every part of a union but null) carries it. */
function markOf(checker: ts.TypeChecker, type: ts.Type): ts.Symbol | undefined {
  const parts = type.isUnion() ? type.types : [type];
  for (const part of parts) {
    const mark = checker.getPropertiesOfType(part).find((p) => p.escapedName.toString().startsWith("__@notReadMark@"));
    if (mark) return mark;
  }
  return undefined;
}

/** The record types of a file: its interfaces and its aliases of object types, by name. */
function records(checker: ts.TypeChecker, file: ts.SourceFile): [string, ts.Type][] {
  const out: [string, ts.Type][] = [];
  file.forEachChild((node) => {
    if (ts.isInterfaceDeclaration(node)) out.push([node.name.text, checker.getTypeAtLocation(node.name)]);
    else if (ts.isTypeAliasDeclaration(node)) out.push([node.name.text, checker.getTypeAtLocation(node.name)]);
  });
  return out;
}

/** The properties of a record type, those of a generic alias's object parts included. */
function propertiesOf(checker: ts.TypeChecker, type: ts.Type): ts.Symbol[] {
  const parts = type.isIntersection() ? type.types : [type];
  return parts.flatMap((part) => (part.isUnion() ? [] : checker.getPropertiesOfType(part))).filter((p) => p.declarations?.length);
}

/** Every field of `file` (api/types.ts by default) declared with the mark's type. */
export function markedFields(program: ts.Program, file = TYPES): MarkedField[] {
  const checker = program.getTypeChecker();
  const source = program.getSourceFile(file);
  if (!source) throw new Error(`not in the program: ${file}`);
  const found: MarkedField[] = [];
  for (const [name, type] of records(checker, source)) {
    for (const prop of propertiesOf(checker, type)) {
      const declaration = prop.declarations?.[0];
      if (!declaration || declaration.getSourceFile() !== source) continue;
      // Fields of this record only, not those of the array an alias extends.
      const owner = declaration.parent;
      if (!ts.isInterfaceDeclaration(owner) && !ts.isTypeLiteralNode(owner)) continue;
      const mark = markOf(checker, checker.getTypeOfSymbolAtLocation(prop, declaration));
      if (!mark) continue;
      const named = checker.getTypeOfSymbol(mark);
      const figures = (named.isUnion() ? named.types : [named])
        .filter((t): t is ts.StringLiteralType => t.isStringLiteral())
        .map((t) => (t.value.includes(".") ? t.value : `${name}.${t.value}`));
      found.push({ field: `${name}.${prop.name}`, figures: figures.sort() });
    }
  }
  return found.sort((a, b) => a.field.localeCompare(b.field));
}

/** "Record.field" of a property symbol declared in api/types.ts, else null. */
function fieldName(symbol: ts.Symbol): string | null {
  const declaration = symbol.declarations?.[0];
  if (!declaration || resolve(declaration.getSourceFile().fileName) !== TYPES) return null;
  let owner: ts.Node | undefined = declaration.parent;
  while (owner && !ts.isInterfaceDeclaration(owner) && !ts.isTypeAliasDeclaration(owner)) owner = owner.parent;
  return owner ? `${owner.name.text}.${symbol.name}` : null;
}

/** The fields of api/types.ts that a file reads: property reads and destructurings, resolved by the checker. */
function fieldsReadIn(checker: ts.TypeChecker, file: ts.Node): Set<string> {
  const read = new Set<string>();
  const note = (symbol: ts.Symbol | undefined) => {
    if (!symbol) return;
    const targets = symbol.flags & ts.SymbolFlags.Transient ? [symbol, ...((checker.getRootSymbols(symbol) as ts.Symbol[]) ?? [])] : [symbol];
    for (const target of targets) {
      const name = fieldName(target);
      if (name) read.add(name);
    }
  };
  const visit = (node: ts.Node) => {
    if (ts.isPropertyAccessExpression(node)) note(checker.getSymbolAtLocation(node.name));
    else if (ts.isElementAccessExpression(node) && ts.isStringLiteral(node.argumentExpression)) note(checker.getSymbolAtLocation(node.argumentExpression));
    else if (ts.isBindingElement(node) && ts.isObjectBindingPattern(node.parent)) {
      const key = node.propertyName ?? node.name;
      if (ts.isIdentifier(key) || ts.isStringLiteral(key)) {
        const type = checker.getTypeAtLocation(node.parent);
        note(type.getProperty(key.text));
      }
    }
    node.forEachChild(visit);
  };
  visit(file);
  return read;
}

/** The folder of src a file is in ("screens/disk", "lib", "components"...). */
function area(file: string): string {
  const parts = relative(SRC, resolve(file)).split(sep);
  return parts[0] === "screens" ? `screens/${parts[1]}` : parts.length > 1 ? parts[0] : "";
}

/** What a screen takes as its own reading beside its folder: the stores and helpers it uses. */
const FOLLOWED = new Set(["lib", "hooks"]);

/**
 * For each screen id, the fields of api/types.ts it reads: those its own files read, and
 * those read by each declaration of lib/ and hooks/ it uses, followed from one declaration
 * to the next (a helper, the store it reads, the helper that store calls), never through a
 * whole module: a barrel of lib/ is no reader of everything it names.
 */
export function fieldsReadByScreen(program: ts.Program): Map<string, Set<string>> {
  const checker = program.getTypeChecker();
  const readIn = new Map<ts.Node, Set<string>>();
  const readOf = (node: ts.Node) => {
    let read = readIn.get(node);
    if (!read) readIn.set(node, (read = fieldsReadIn(checker, node)));
    return read;
  };
  /** The declarations of lib/ and hooks/ that the identifiers under `node` name. */
  const usedBy = (node: ts.Node): ts.Node[] => {
    const out: ts.Node[] = [];
    const visit = (child: ts.Node) => {
      if (ts.isIdentifier(child)) {
        let symbol = checker.getSymbolAtLocation(child);
        if (symbol && symbol.flags & ts.SymbolFlags.Alias) symbol = checker.getAliasedSymbol(symbol);
        for (const declaration of symbol?.declarations ?? []) {
          if (!FOLLOWED.has(area(declaration.getSourceFile().fileName))) continue;
          out.push(declaration);
        }
      }
      child.forEachChild(visit);
    };
    visit(node);
    return out;
  };
  const screens = new Map<string, Set<string>>();
  for (const file of program.getSourceFiles()) {
    if (file.isDeclarationFile) continue;
    const where = area(file.fileName);
    if (!where.startsWith("screens/")) continue;
    const id = where.slice("screens/".length);
    const read = screens.get(id) ?? new Set<string>();
    screens.set(id, read);
    const seen = new Set<ts.Node>();
    const walk = (node: ts.Node) => {
      if (seen.has(node)) return;
      seen.add(node);
      for (const field of readOf(node)) read.add(field);
      for (const used of usedBy(node)) walk(used);
    };
    walk(file);
  }
  return screens;
}

/** For each marked field, the screens that read it or a figure it names. */
export function readersOf(fields: MarkedField[], byScreen: Map<string, Set<string>>): Map<string, string[]> {
  const out = new Map<string, string[]>();
  for (const { field, figures } of fields) {
    const watched = [field, ...figures];
    out.set(
      field,
      [...byScreen].filter(([, read]) => watched.some((name) => read.has(name))).map(([id]) => id).sort(),
    );
  }
  return out;
}
