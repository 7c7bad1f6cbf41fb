import type { Dictionary } from "../types";

export const clean: Dictionary = {
  title: "Limpar",
  subtitle: "Caches, logs e outros arquivos que os apps recriam sozinhos.",
  scanButton: "Analisar",
  cleanButton: "Limpar selecionados",
  selectAll: "Marcar todos",
  deselectAll: "Desmarcar todos",
  total: "Total: {size}",
  confirmTitle: "Limpar os itens selecionados?",
  confirmBody: "{count} item(ns) ({size}) vão para a Lixeira.",
  confirmLabel: "Limpar",
  cancelLabel: "Cancelar",
  reportTitle: "Relatório da limpeza",
  reportSuccess: "Limpeza concluída: {size} liberados.",
  reportErrors: "{count} item(ns) com erro.",
  coveredByParent: "Já incluído em “{parent}” — não soma de novo.",
  subtitleAllowlist:
    "Só caminhos da nossa lista segura. Esvaziamos o conteúdo (nunca a pasta) e tudo vai para a Lixeira.",
  rescan: "Reanalisar",
  rescanning: "Analisando…",
  dryOnLabel: "Simulação ativa — nada será movido",
  dryOffLabel: "Modo real — os itens vão para a Lixeira",
  dryOnHint: "Gera um relatório do que seria liberado.",
  dryOffHint: "Desligue a simulação só depois de revisar o relatório.",
  targetsTitle: "Itens para limpar",
  analyzing: "Analisando…",
  loadingCache: "Carregando…",
  riskMedium: "Risco médio",
  selected: "Selecionado",
  working: "Trabalhando…",
  simulate: "Simular limpeza",
  moveToTrashNow: "Mover para a Lixeira",
  reportDryTitle: "Relatório da simulação",
  reportDoneTitle: "Limpeza concluída",
  badgeDry: "simulação",
  badgeDone: "feito",
  wouldFree: "Seriam liberados {size}.",
  freed: "Liberados {size}.",
  trashNoteDry:
    "{size} iriam para a Lixeira (dá para desfazer). O espaço volta de verdade quando você esvaziar a Lixeira.",
  trashNoteDone:
    "{size} foram para a Lixeira — mudou de ideia? Use Desfazer ou o Histórico. O espaço volta de verdade quando você esvaziar a Lixeira.",
  permanentNote: "{size} apagados de vez (esvaziar a Lixeira / Docker).",
  itemErrors: "{count} item(ns) ignorado(s) — sem permissão ou em uso",
  itemFailed: "{count} item(ns) ficaram no lugar (veja o motivo abaixo)",
  trashFailedReason: "não pôde ir para a Lixeira; continua no lugar",
  itemTrashFailed:
    "{count} item(ns) não puderam ir para a Lixeira e continuam no lugar",
  skipped: "pulado",
  entries: "{count} itens",
  trashFailedBody:
    "{count} item(ns) não puderam ir para a Lixeira (ex.: disco sem Lixeira ou sem permissão). Eles continuam no lugar — nada foi apagado.",
  deletePermanentlyCta: "Apagar estes {count} de vez…",
  confirmTrashTitle: "Mover para a Lixeira?",
  confirmTrashBody: "{count} item(ns) ({size}) vão para a Lixeira. Dá para desfazer no Histórico.",
  confirmTrashPermanentPart:
    "Atenção: esvaziar a Lixeira e limpar itens do Docker é permanente — isso não volta.",
  confirmTrashLabel: "Mover para a Lixeira",
  permTitle: "Apagar {count} item(ns) de vez?",
  permBodyStrong: "Isto NÃO usa a Lixeira e não tem como desfazer.",
  permBody:
    "São caches que o sistema não conseguiu mover para a Lixeira. Os apps recriam caches, mas o que estiver aqui some para sempre:",
  andMore: "…e mais {count}",
  permConfirmLabel: "Apagar de vez",
  category: {
    system: "Sistema",
    developer: "Desenvolvimento",
    browser: "Navegadores",
    trash: "Lixeira",
    ai: "IA",
    communication: "Comunicação",
    design: "Design",
  },
  trashMovedHint:
    "Agora tem tela própria: veja os itens, devolva ou esvazie com segurança.",
  openTrash: "Abrir Lixeira",
  otherSmall: "Outros apps (pequenos)",
  running: "Aberto agora",
  runningHint: "{app} está aberto: este item é pulado até você fechar o app.",
  section: {
    caches: "Caches de apps",
    support: "Caches dentro dos apps",
    logs: "Logs",
    other: "Ferramentas de dev e outros",
  },
  sectionHint: {
    caches:
      "~/Library/Caches, app por app. Só vem marcado o que é Seguro e está com o app fechado.",
    support:
      "Esvaziamos só as pastas de cache dentro de cada app — chats, logins, extensões e configurações ficam.",
    logs: "Registros de diagnóstico. Não guardam seus dados de trabalho.",
    other:
      "Caches de ferramentas de desenvolvimento e outros itens da lista segura.",
  },
  sectionMeta: "{count} itens · {size}",
  onlySafe: "Marcar só os seguros",
  summarySafe: "Vai liberar {size}. Nada disso apaga contas, senhas ou projetos.",
  summaryMixed: "Vai liberar {size}.",
  summaryUndo: "Tudo vai pra Lixeira e dá pra desfazer em Histórico.",
  summaryRiskyTitle:
    "Você marcou {count} item(ns) que não são “Seguro”. Veja o que pode perder:",
  showSmall: "Mostrar mais {count} itens pequenos ou vazios",
  hideSmall: "Esconder itens pequenos",
  updaterLabel: "{app} — atualização baixada",
  crashReports: "Relatórios de falhas",
  supportLabel: "{app} — caches internos",
};

export const safety: Dictionary = {
  safe: "Seguro",
  review: "Revise",
  caution: "Cuidado",
  hint: {
    safe: "o app recria sozinho; nada pessoal",
    review: "pode precisar baixar de novo ou refazer algo",
    caution: "pode ter logins, conversas ou dados seus",
  },
};

export const explain: Dictionary = {
  what: "O que é",
  effect: "O que acontece se limpar",
  keeps: "Você NÃO perde",
  loses: "Pode perder",
  returns: "Volta sozinho?",
  nothing: "Nada.",
  found: "Encontramos aqui",
  foundBody: "{what} — por isso não marcamos sozinho.",
  show: "Detalhes",
  hide: "Fechar detalhes",
  where: "Onde fica ({count})",
};
