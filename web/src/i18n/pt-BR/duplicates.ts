import type { Dictionary } from "../types";

export const duplicates: Dictionary = {
  title: "Duplicados",
  subtitle:
    "Arquivos com o mesmo conteúdo em pastas diferentes. Sempre fica pelo menos uma cópia de cada; o resultado fica aqui enquanto o app estiver aberto.",
  tabsAria: "Tipo de busca",
  tabExact: "Cópias exatas",
  tabSimilar: "Fotos parecidas",
  filtersTitle: "Onde procurar",
  filtersHelp:
    "Comparamos o conteúdo dos arquivos, não só o nome. Pastas sem ~ ou / valem a partir da sua pasta de usuário.",
  directoriesLabel: "Pastas",
  directoriesPlaceholder: "Documents, Downloads, Pictures, Movies",
  maxHashLabel: "Comparar conteúdo até (GB)",
  maxHashHelp:
    "Arquivos maiores que isso são comparados só pelo tamanho, para a busca não demorar demais.",
  scanButton: "Procurar duplicados",
  scanning: "Procurando…",
  notScannedYet:
    "Escolha as pastas e clique em Procurar duplicados. Nada é marcado sozinho.",
  scanningLong:
    "Comparando arquivos… em pastas grandes isso pode levar alguns minutos.",
  noDuplicates: "Nenhum arquivo duplicado nessas pastas.",
  groupsFound: "{count} grupo(s) de duplicados",
  noneInRead: "Nenhum duplicado no que pôde ser lido",
  markExtras: "Marcar as cópias extras",
  clearSelection: "Desmarcar tudo",
  nothingPreselected:
    "Nada vem marcado. A última cópia de cada grupo não pode ser marcada.",
  sizeOnly: "Só o tamanho é igual",
  sizeOnlyNotMarked:
    "Estes arquivos eram grandes demais para comparar por inteiro, por isso nunca são marcados automaticamente: abra-os e marque um só se forem mesmo iguais.",
  copiesN: "{count} arquivo(s) idêntico(s)",
  markCopy: "Marcar {name}",
  keep: "Fica",
  toDelete: "Para a Lixeira:",
  filesN: "{count} arquivo(s)",
  deleteButton: "Mover para a Lixeira",
  confirmTitle: "Mover as cópias para a Lixeira?",
  confirmBody:
    "{count} arquivo(s), {size}, vão para a Lixeira. Uma cópia de cada grupo fica. Dá para desfazer pelo Histórico.",
  confirmLabel: "Mover para a Lixeira",
  reportTitle: "Resultado",
  reportSuccess: "{count} arquivo(s) foram para a Lixeira.",
  reportErrors: "Alguns arquivos não foram movidos:",
};

export const similar: Dictionary = {
  subtitle:
    "Fotos quase iguais (rajadas, versões editadas, capturas repetidas). Você escolhe o que sai; sugerimos qual manter.",
  filtersTitle: "Onde procurar fotos",
  help:
    "Comparamos uma miniatura de cada foto. A primeira busca é mais lenta; as próximas reaproveitam o que já foi lido.",
  directoriesLabel: "Pastas (separadas por vírgula)",
  safetyNote:
    "A biblioteca do app Fotos nunca é tocada. As fotos marcadas vão para a Lixeira e dá para desfazer.",
  scanButton: "Procurar fotos parecidas",
  scanning: "Procurando…",
  scanningLong:
    "Comparando fotos… com muitas fotos isso pode levar alguns minutos.",
  notScannedYet: "Escolha as pastas e clique em Procurar fotos parecidas.",
  groupsFound: "{count} grupo(s) de fotos parecidas",
  scanned: "{count} foto(s) analisada(s)",
  unreadable: "{count} não pode(m) ser lida(s)",
  truncated: "parou no limite de 20.000 fotos",
  none: "Nenhuma foto parecida nessas pastas.",
  noneInRead: "Nenhuma foto parecida no que pôde ser lido",
  selectCopies: "Marcar todas menos a sugerida",
  clearSelection: "Desmarcar tudo",
  groupSize: "{count} foto(s)",
  reclaimable: "libera {size}",
  distance: "diferença {n}",
  suggestedKeep: "Sugerida para manter",
  selectPhoto: "Marcar esta foto",
  toTrash: "Para a Lixeira:",
  filesN: "{count} foto(s)",
  deleteButton: "Mover para a Lixeira",
  confirmTitle: "Mover as fotos para a Lixeira?",
  confirmBody:
    "{count} foto(s), {size}, vão para a Lixeira. Dá para desfazer pelo Histórico.",
  confirmLabel: "Mover para a Lixeira",
  reportTitle: "Resultado",
  reportSuccess: "{count} foto(s) foram para a Lixeira.",
  reportErrors: "Algumas fotos não foram movidas:",
};
