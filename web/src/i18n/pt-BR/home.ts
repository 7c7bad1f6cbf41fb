import type { Dictionary } from "../types";

export const dashboard: Dictionary = {
  greeting: "Olá! Vamos dar um respiro ao seu Mac",
  subtitleSafe:
    "Primeiro analisamos, depois você decide. Nada é apagado sem você ver — tudo vai para a Lixeira e dá para desfazer.",
  smartScan: "Analisar agora",
  rescan: "Analisar de novo",
  confirmSafeTitle: "Limpar os itens seguros?",
  confirmSafeBody:
    "Vão para a Lixeira {size} de caches e logs que os apps recriam sozinhos. Dá para desfazer pelo Histórico.",
  confirmSafeLabel: "Mover para a Lixeira",
  confirmRowCache: "{app} — cache",
  confirmRowLogs: "{app} — logs",
  someSkipped:
    "Alguns itens ficam de fora agora (app aberto ou sem permissão) e não entram nesta limpeza.",
  cleanedSafe: "Pronto! {size} foram para a Lixeira.",
  trashFailed:
    "{count} item(ns) não puderam ir para a Lixeira e continuam no lugar.",
  lastClean: "Última limpeza há {days} dia(s)",
  reminderNever:
    "Você ainda não fez nenhuma limpeza por aqui. Que tal uma análise rápida?",
  reminderDays:
    "Já faz {days} dia(s) desde a última limpeza. Que tal uma análise rápida?",
  reviewTitle: "Para você revisar · {size}",
  review: "Revisar",
  tileOrphans: "Sobras de apps removidos",
  tileOrphansHint: "{count} app(s) já removido(s) deixaram arquivos para trás",
  tileOrphansNotRead: "Não deu para verificar: abra para ver o motivo",
  tileInstallers: "Instaladores esquecidos",
  tileInstallersHint:
    "{count} instalador(es) com mais de {days} dias em Downloads e afins",
  tileBackups: "Backups de iPhone e iPad",
  tileBackupsHint: "{count} backup(s) de dispositivo guardado(s) neste Mac",
  needsFda:
    "Para ver os backups, dê Acesso Total ao Disco ao Nimbra Pro em Ajustes do Sistema.",
  backupsOutsideHome:
    "A pasta de backups leva para fora da sua pasta de usuário; o Nimbra Pro só move o que está dentro dela.",
  tileDev: "Itens de desenvolvimento",
  tileDevHint:
    "Caches de ferramentas e pastas de build que pedem um olhar antes de limpar",
  tileTrash: "Lixeira",
  tileTrashHint: "O espaço só volta de verdade quando você esvazia a Lixeira",
  tileTrashNotRead: "Não foi possível ler a Lixeira, então seu tamanho não é conhecido",
  tileInstallersPartial: "{count} instalador(es) encontrado(s); {unread} local(is) não pôde(puderam) ser lido(s), então pode haver mais",
  tileBackupsPartial: "{count} backup(s) de dispositivo encontrado(s); {unread} não pôde(puderam) ser lido(s), então pode haver mais",
  tileForgottenNotRead: "Não deu para verificar: {error}",
};

export const home: Dictionary = {
  volumeFailed: "Não foi possível ler os números do disco",
  volumeNoFigures: "O macOS não deu os números do disco de inicialização",
  startupDisk: "Disco de inicialização",
  liveHint: "Atualizado ao vivo a cada poucos segundos",
  available: "disponíveis",
  ofTotal: "de {total} · {pct}% em uso",
  purgeableShort: "{size} liberáveis pelo macOS",
  purgeableTip:
    "O macOS pode liberar {size} sozinho quando precisar (caches e cópias locais). Livre de verdade agora: {free}.",
  canFree: "dá para liberar com segurança",
  nowLabel: "Agora",
  afterLabel: "Depois da limpeza",
  cachesNotRead: "{count} item(ns) de cache não pôde(puderam) ser lido(s) por inteiro e fica(m) fora deste número: veja Limpar.",
  reviewMore: "+{size} para você revisar",
  scanning: "Analisando…",
  scanHint:
    "Analisamos caches, sobras de apps, instaladores, backups e projetos. Nada é apagado.",
  cleanNow: "Limpar {size}",
  openTrash: "Abrir Lixeira",
  barAria: "{free} livres de {total}",
  legendAria: "Legenda do uso do disco",
  seg: {
    system: "Sistema e outros",
    apps: "Apps",
    reclaim: "Dá para liberar",
    purgeable: "Liberável pelo macOS",
    free: "Livre",
  },
  mapTitle: "Onde dá para liberar espaço",
  mapTotal: "{size} no total",
  mapTotalAtLeast: "pelo menos {size} no total (algumas leituras falharam)",
  mapNote:
    "Clique num bloco para ver os itens. Os tamanhos somam o que dá para limpar e o que pede revisão.",
  blockOtherCaches: "Outros caches de apps",
  blockLarge: "Arquivos grandes",
  blockInstallers: "Instaladores esquecidos",
  blockBackups: "Backups de iPhone e iPad",
  blockOrphans: "Sobras de apps removidos",
  blockDev: "Pastas de build de projetos",
  quickJunk: "Lixo do sistema",
  quickJunkHint: "Caches e logs que os apps recriam",
  quickLarge: "Arquivos grandes",
  quickLargeHint: "Encontre o que ocupa mais espaço",
  quickLargeCount: "{count} arquivo(s) encontrado(s)",
  quickTrash: "Lixeira",
  quickTrashHint: "Veja e esvazie com segurança",
  quickTrashCount: "{count} item(ns) na Lixeira",
  quickTrashBlocked: "Precisa de Acesso Total ao Disco",
  quickTrashUnread: "Não pôde ser lida",
  quickApps: "Apps",
  quickAppsHint: "Desinstale apps com as sobras",
  quickAppsCount: "{count} app(s) instalado(s)",
  whitelistNotReadHint: "O que ela protege pode entrar nesta análise; por isso nada é oferecido para a limpeza segura até dar para ler a lista.",
};

export const forgotten: Dictionary = {
  installersTitle: "Instaladores esquecidos",
  backupsTitle: "Backups de iPhone e iPad",
  source: {
    downloads: "Downloads",
    desktop: "Mesa",
    documents: "Documentos",
    public: "Pública",
    homebrew: "Homebrew",
    icloud: "Downloads do iCloud",
    mail: "Anexos do Mail",
    telegram: "Telegram",
  },
  downloadedOn: "baixado em {date}",
  unknownDevice: "Dispositivo sem nome",
  lastBackup: "último backup em {date}",
  notRead: "Não foi possível ler, então o que há lá não aparece ou não conta por inteiro:",
  none: "Nada encontrado.",
  backupWarning:
    "Um backup pode ser a única cópia das fotos e mensagens de um aparelho antigo. Só apague se tiver outra cópia (no iCloud ou em outro disco).",
  selectedTotal: "Selecionado: {size}",
  moveToTrash: "Mover para a Lixeira",
  confirmTitle: "Mover para a Lixeira?",
  confirmBody:
    "{count} item(ns), {size}. Tudo vai para a Lixeira e dá para desfazer pelo Histórico.",
  movedAll: "{count} item(ns), {size}, foram para a Lixeira. Dá para desfazer pelo Histórico.",
  movedSome: "{moved} de {count} item(ns) foram para a Lixeira ({size}).",
  failedTitle: "{count} item(ns) não puderam ir para a Lixeira e continuam no lugar:",
  failedRetry: "Eles continuam selecionados: resolva a causa e tente de novo.",
};
