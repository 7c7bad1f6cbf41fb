import type { Dictionary } from "../types";

export const undo: Dictionary = {
  toastTitle: "{count} item(ns) movido(s) para a Lixeira",
  button: "Desfazer",
  restoredAll: "Tudo voltou para o lugar.",
  restoredSome: "{restored} de {total} item(ns) voltaram.",
  seeHistoryHint: "Veja no Histórico o que ficou na Lixeira e por quê.",
  openHistory: "Ver Histórico",
};

export const history: Dictionary = {
  title: "Histórico",
  subtitle:
    "O que foi para a Lixeira nas últimas limpezas. Você pode desfazer enquanto os itens estiverem lá.",
  emptyTitle: "Nada por aqui ainda",
  emptyBody:
    "Quando você limpar ou desinstalar algo, a ação aparece aqui com a opção de desfazer.",
  unreadable:
    "O histórico salvo não pôde ser lido, então as ações anteriores não aparecem aqui e não podem ser desfeitas por aqui. O arquivo é guardado à parte, nunca apagado. O que elas moveram pode continuar na Lixeira: abra-a no Finder e use “Pôr de Volta”.",
  items: "{count} item(ns)",
  restoredCount: "{count} devolvido(s)",
  showItems: "Ver itens",
  entryRestored: "devolvido",
  nothingToUndo: "Nada para desfazer nesta ação.",
  cannotGoBack:
    "{count} item(ns) ainda estão na Lixeira, mas não dá para devolvê-los daqui: o caminho de volta até onde estavam mudou (por exemplo, agora há um link nele). Nada é movido; abra a Lixeira e use “Mostrar no Finder” para decidir.",
  revealInTrash: "Mostrar na Lixeira",
  detached:
    "{name} voltou como pasta comum, não como worktree do git: o registro do git não voltou — {reason}. Seus arquivos estão todos lá. Devolva o registro pela Lixeira, ou renomeie a pasta, rode git -C {repo} worktree add {path} <branch> e copie suas alterações para a pasta nova.",
  detachedGone:
    "{name} voltou como pasta comum, não como worktree do git: o registro do git não voltou — {reason}. Seus arquivos estão todos lá. Para que volte a ser um worktree, renomeie a pasta, rode git -C {repo} worktree add {path} <branch> e copie suas alterações para a pasta nova.",
  recordOf: "registro do git de {name}",
  recordStayed: "ficou na Lixeira",
  footnote:
    "Guardamos as últimas 20 ações. Desfazer só devolve um item se o lugar original estiver livre — nada é sobrescrito. Esvaziou a Lixeira? Aí não dá mais para voltar.",
  source: {
    clean: "Limpeza",
    uninstall: "Desinstalação",
    files: "Arquivos",
    orphans: "Sobras de apps removidos",
    forgotten: "Instaladores e backups",
    privacy: "Privacidade",
    projects: "Projetos (build)",
    worktrees: "Worktrees do git",
    optimize: "Otimizar",
  },
  reason: {
    already_restored: "já tinha voltado",
    unknown:
      'o macOS não informou onde o item ficou; abra a Lixeira no Finder e use "Pôr de Volta"',
    not_in_trash: "não está mais na Lixeira",
    original_occupied:
      "já existe algo com esse nome no lugar original; nada foi sobrescrito",
    invalid: "caminho inválido no histórico; ignorado por segurança",
    failed:
      "o macOS não deixou mover; abra a Lixeira e arraste o item de volta",
  },
  /** What refused a restore, when the engine named it beside the reason "failed". */
  cause: {
    link: "uma pasta no caminho de volta agora é um link, que pode levá-lo para outro lugar; ele ficou na Lixeira. Não o arraste de volta à mão: confira essa pasta no Finder antes",
    changed: "agora há outro item na Lixeira com esse nome, não o que foi movido; nada foi movido",
    not_a_folder: "parte do caminho de volta não é mais uma pasta; ele ficou na Lixeira",
    refused: "não foi possível devolvê-lo: {reason}",
  },
  /** A session some of whose items cannot come back. */
  stuckCount: "{count} não pode(m) voltar",
  stuckSize: "Tamanho de tudo o que esta ação moveu, incluindo os {count} item(ns) que não podem voltar",
  undoSome: "Desfazer devolve {count} de {total} item(ns); os outros não podem voltar (veja Ver itens).",
  unchecked: {
    trash: "não foi possível conferir: a Lixeira não pôde ser lida, então não se sabe se ele ainda está lá",
    wayBack: "não foi possível conferir: um lugar no caminho de volta não pôde ser lido, então não se sabe se ele pode voltar",
  },
  uncheckedCount: "{count} sem conferir",
  undoUnchecked: "Desfazer devolve com certeza {count} de {total} item(ns); não foi possível conferir {unchecked} (veja Ver itens).",
};

export const trash: Dictionary = {
  title: "Lixeira",
  subtitle:
    "Veja o que está na Lixeira, devolva o que o Nimbra moveu ou apague de vez.",
  refresh: "Atualizar",
  count: "{count} item(ns) na Lixeira",
  empty: "Esvaziar Lixeira",
  simulateEmpty: "Simular esvaziar",
  deleteSelected: "Apagar selecionados",
  simulateSelected: "Simular apagar selecionados",
  dryOffLabel: "Modo real: apaga para sempre",
  dryOnHint: "Nada é apagado — só mostramos quanto espaço seria liberado.",
  dryOffHint: "Apagar daqui é definitivo. Sempre pedimos confirmação antes.",
  itemsTitle: "Itens na Lixeira",
  movedOn: "Movido em {date}",
  movedUnknown: "Data desconhecida",
  onVolume: "no disco {volume}",
  byNimbra: "Movido pelo Nimbra",
  from: "veio de {folder}",
  openHistory: "Ver no Histórico",
  restore: "Devolver",
  restoreHint:
    "Põe de volta no lugar original. Se já existir algo lá, nada é sobrescrito.",
  originUnread: "não foi possível ler de onde ele veio",
  historyUnread:
    "Não foi possível ler o histórico de desfazer, então aqui não se sabe de onde esses itens vieram e eles não podem ser devolvidos por esta tela. Use “Pôr de Volta” no Finder.",
  notRestorable: "não dá para devolver por aqui",
  notRestorableHint:
    "Desde que foi movido, o item ou o caminho de volta ao lugar de origem mudou (por exemplo, há um link no caminho), ou esse lugar fica fora do que o Nimbra devolve. Nada é movido por aqui; use “Mostrar no Finder” para decidir.",
  reveal: "Mostrar no Finder",
  restored: "{name} voltou para o lugar original.",
  unreadTitle: "Não foi possível ler parte da Lixeira: o que ela guarda não aparece, e esvaziar não mexe nela.",
  unreadHint:
    "Uma pasta de Lixeira é uma pasta comum sua. Se ela fica num disco que não está conectado, conecte o disco; se um arquivo ou um link está no lugar dela, tire-o do caminho no Finder; se ela está bloqueada, corrija as permissões. Depois clique em Atualizar.",
  emptyTitle: "A Lixeira está vazia",
  emptyBody: "Nada para apagar por aqui.",
  footnote:
    "“Devolver” só aparece para o que o Nimbra moveu. Para os outros itens, use “Mostrar no Finder” e “Pôr de Volta”.",
  wouldFree:
    "Simulação: liberaria {size} ({count} item(ns)). Nada foi apagado.",
  freed: "Pronto: {size} liberados ({count} item(ns)).",
  freedSome: "{size} liberados ({count} item(ns) apagados).",
  nothingDeleted: "Nada foi apagado.",
  someFailed: "{count} item(ns) não puderam ser apagados.",
  confirmEmptyTitle: "Esvaziar a Lixeira?",
  confirmSelectedTitle: "Apagar os itens selecionados?",
  confirmBody: "{count} item(ns) ({size}) serão apagados para sempre.",
  confirmPermanent:
    "Isso não pode ser desfeito — nem pelo Desfazer, nem pelo Histórico.",
  confirmEmptyLabel: "Esvaziar para sempre",
  confirmSelectedLabel: "Apagar para sempre",
  fdaTitle: "O macOS não deixou ler a Lixeira",
  fdaBody:
    "Para mostrar o que está na Lixeira, o Nimbra Pro precisa de “Acesso Total ao Disco”. Nada sai do seu Mac.",
  fdaStep1: "Clique em “Abrir Ajustes do Sistema”.",
  fdaStep2:
    "Em Privacidade e Segurança → Acesso Total ao Disco, ligue o Nimbra Pro.",
  fdaStep3: "Volte aqui e clique em “Tentar de novo”.",
  fdaOpen: "Abrir Ajustes do Sistema",
  fdaRetry: "Tentar de novo",
  countSizesUnread: "{count} item(ns) na Lixeira; o tamanho de {unread} não pôde ser lido por inteiro",
  countRead: "{count} item(ns), {size}, nas partes que puderam ser lidas",
  countUnread: "Tamanho desconhecido: não foi possível ler parte da Lixeira",
  unreadFolder: "não pôde ser lida",
};

export const outcome: Dictionary = {
  title: {
    simulated: "Relatório da simulação",
    done: "Concluído",
    partial: "Feito em parte",
    none: "Nada foi removido",
  },
  badge: {
    simulated: "simulação",
    done: "feito",
    partial: "feito em parte",
    none: "não feito",
  },
  stayed: "{count} item(ns) ficaram no lugar:",
  nothingMoved: "Nada foi para a Lixeira.",
  unknownPath: "(sem caminho)",
  /** Why one item failed, by the kind the engine gave. */
  reason: {
    permission: "o macOS não permitiu (sem permissão)",
    in_use: "está em uso",
    missing: "não existe mais",
    not_a_folder: "parte do caminho não é uma pasta",
    not_a_file: "algo que devia ser um arquivo comum não é",
    link_loop: "um link no caminho forma um laço, ou é um link que não é seguido",
    not_empty: "já há algo no lugar",
    other_volume: "está em outro disco",
    changed: "mudou depois da verificação",
    link: "uma pasta em que o git escreve leva a outro lugar (um link ou outro disco)",
    tool_unavailable: "não foi possível executar {tool} (não instalado ou sem permissão)",
    tool_failed: "{tool} informou uma falha",
    toolTimedOut: "{tool} não respondeu a tempo",
    toolNotRead: "não foi possível ler a resposta de {tool}",
    timed_out: "sem resposta a tempo",
    unconfined: "este sistema não consegue manter o git dentro do repositório",
    not_read: "não foi possível ler aquilo de que isso depende, então ficou como estava",
    other_repository: "o .git dele leva a outro repositório, então o git não rodou nele",
    no_git_file: "não tem o arquivo .git, então o git não rodou nele",
    other: "o sistema recusou",
    details: "Detalhes: {detail}",
  },
  /** What the engine said of one entry it named, for the details of a reason. */
  entry: {
    not_a_file: "{entry} não é um arquivo comum",
    link: "{entry} leva a outro lugar (um link, outro disco ou fora da sua pasta de usuário)",
    changed: "{entry} mudou enquanto o git rodava",
  },
  /** The program runner's and git's own sentences, after the program or path they name. */
  words: {
    gitNotRun: "não executado, o git já ficou sem resposta em {seconds}s",
    toolNotRun: "não executado: {tool} já ficou sem resposta",
    readingOver: "não executado: o tempo da leitura acabou",
    timedOut: "sem resposta em {seconds}s",
    notStarted: "falha ao executar: {error}",
    unreadableAnswer: "resposta ilegível",
    overCap: "saída acima de {mib} MiB",
    tooManyFolders: "pastas demais no repositório",
  },
};
