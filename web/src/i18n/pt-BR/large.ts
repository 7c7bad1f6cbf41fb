import type { Dictionary } from "../types";

export const large: Dictionary = {
  title: "Arquivos grandes",
  subtitle:
    "Os maiores arquivos das pastas que você escolher. Marque o que não precisa mais e mande para a Lixeira.",
  filtersTitle: "Onde e o que procurar",
  filtersHelp:
    "Procuramos só dentro da sua pasta de usuário e mostramos até 500 arquivos, dos maiores para os menores.",
  directoriesLabel: "Pastas",
  directoriesPlaceholder: "Downloads, Desktop, Documents",
  directoriesHelp:
    "Separe por vírgulas. Nomes sem ~ ou / valem a partir da sua pasta de usuário.",
  minSizeLabel: "Tamanho mínimo (MB)",
  minSizeHelp: "Só arquivos a partir deste tamanho.",
  minAgeLabel: "Sem uso há (dias)",
  minAgePlaceholder: "qualquer data",
  minAgeHelp:
    "Só arquivos não modificados há pelo menos esse número de dias. Vazio mostra todos.",
  scanButton: "Procurar",
  scanning: "Procurando…",
  progress: "Procurando arquivos grandes… em pastas cheias isso leva um tempinho.",
  filesFound: "{count} arquivo(s) encontrado(s)",
  noneInRead: "Nenhum arquivo grande no que pôde ser lido",
  noFilesHint:
    "Nenhum arquivo com esses filtros. Tente um tamanho mínimo menor ou outras pastas.",
  modified: "Modificado em {date}",
  selected: "Selecionado",
  trashButton: "Mover para a Lixeira",
  reportTitle: "Resultado",
  reportSuccess: "{count} arquivo(s) foram para a Lixeira ({size}).",
  reportErrors: "Alguns arquivos não foram movidos:",
  confirmTitle: "Mover para a Lixeira?",
  confirmBody:
    "{count} arquivo(s), {size}, vão para a Lixeira. Dá para desfazer pelo Histórico.",
  confirmLabel: "Mover para a Lixeira",
};
