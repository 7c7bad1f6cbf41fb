import type { Dictionary } from "../types";

export const projects: Dictionary = {
  scanFailed: "Não foi possível procurar pastas de build",
  title: "Projetos",
  subtitle:
    "Pastas de build antigas (node_modules, target, venv, DerivedData…) nas suas pastas de código. Tudo volta com um build ou um install.",
  rootsTitle: "Onde procurar",
  rescan: "Analisar de novo",
  removeRoot: "Parar de procurar em {path}",
  rootMissing: "Pasta não encontrada",
  addPlaceholder: "~/Trabalho/clientes",
  addLabel: "Pasta de projetos para incluir",
  add: "Adicionar pasta",
  rootsHint:
    "Só procuramos dentro da sua pasta de usuário. Uma pasta só conta como build se o projeto tiver o arquivo certo ao lado (package.json, Cargo.toml, Package.swift…).",
  foundTitle: "{count} pasta(s) de build · {size}",
  scanning: "Procurando pastas de build…",
  scanningHint: "Olhando seus projetos. Em pastas grandes isso leva alguns segundos.",
  selectOld: "Marcar as antigas",
  selectNone: "Desmarcar tudo",
  emptyTitle: "Nenhuma pasta de build encontrada",
  emptyBody:
    "Seus projetos estão enxutos. Adicione outra pasta acima se o seu código mora em outro lugar.",
  recentNote:
    '{count} projeto(s) mexido(s) nos últimos 7 dias estão marcados como Recente e não entram em "Marcar as antigas".',
  listLabel: "Pastas de build encontradas",
  recent: "Recente",
  recentTip:
    "Projeto mexido nos últimos 7 dias. Apagar obriga a reinstalar ou recompilar.",
  daysAgo: "há {days} dia(s)",
  selectedTotal: "Selecionado: {size}",
  moveToTrash: "Mover para a Lixeira",
  confirmTitle: "Mover as pastas de build para a Lixeira?",
  confirmBody:
    "{count} pasta(s), {size}. O código não é tocado. Para recriar: npm install, cargo build, pod install etc. Você pode desfazer pelo Histórico.",
  confirmRecent:
    "Há projeto recente na seleção: ele vai precisar de um install ou build na próxima vez que você abrir.",
  done: "{count} pasta(s) de build na Lixeira ({size}).",
  cachesHint:
    "Caches de ferramentas (npm, pip, Xcode, Docker, Homebrew, apps de IA, Slack, Figma…) ficam em Limpar.",
  openClean: "Abrir Limpar",
  buildFoldersTitle: "Pastas de build",
  today: "hoje",
};

export const devclean: Dictionary = {
  advanced: "Modo avançado",
  advancedHint:
    "Mostra worktrees com alterações, caches de ferramentas de dev e comandos como brew cleanup e docker prune.",
  advancedWarnTitle: "Ligar o modo avançado?",
  advancedWarnBody:
    "Aparecem itens mais agressivos: worktrees com alterações não commitadas, caches de npm/pnpm/Cargo/Xcode e comandos das próprias ferramentas (simctl, brew, docker, git gc). Nada vem marcado e tudo passa por prévia e confirmação. Use se você sabe o que cada item é.",
  advancedWarnOk: "Ligar modo avançado",
  cachesTitle: "Caches de ferramentas de dev · {size}",
  cachesIntro:
    "Pacotes e arquivos que suas ferramentas baixaram ou geraram. Nada vem marcado; tudo vai para a Lixeira e volta com o próximo install ou build.",
  cachesListLabel: "Caches de ferramentas de dev",
  cachesEmpty: "Nenhum cache de ferramenta de dev encontrado.",
  cachesClean: "Mover caches para a Lixeira",
  cachesConfirmTitle: "Mover os caches de dev para a Lixeira?",
  cachesConfirmBody:
    "{count} cache(s), {size}. O próximo install ou build baixa ou recria o que precisar.",
  cachesDone: "{size} de caches de dev na Lixeira.",
  wtTitle: "Git worktrees · {count} · {size}",
  atLeast: "pelo menos {size}",
  wtScanning: "Git worktrees",
  wtScanningHint: "Procurando worktrees nos seus repositórios…",
  wtIntro:
    "Cópias extras de repositórios criadas por git worktree (Cursor, Conductor, Codex, Claude Code…). Remover manda a pasta para a Lixeira e roda git worktree prune. O branch continua no repositório: seus commits não se perdem.",
  wtNoGit:
    "git não encontrado. Instale as Command Line Tools do Xcode (xcode-select --install) para ver os worktrees.",
  wtGitUnknown: "Não foi possível saber se o git está instalado, então nenhum worktree aparece: {reason}.",
  wtEmpty: "Nenhum worktree encontrado",
  wtEmptyBody:
    "Procuramos nas pastas acima e em ~/conductor, ~/orca e ~/.cursor/worktrees.",
  wtListLabel: "Worktrees de {repo}",
  wtUnreadable: "O git não conseguiu ler este repositório, então os worktrees dele não aparecem: {reason}",
  wtGitStopped:
    "{reason}, então a verificação parou de rodá-lo: {count} repositório(s) não foram examinados. Verifique de novo quando o git responder.",
  wtNotExamined: "Não examinado",
  wtLeftOut: "Não examinado: {reason}. Não dá para remover por aqui.",
  wtMain: "Principal: {path}",
  wtDetached: "(sem branch)",
  wtDirty: "{count} alteração(ões)",
  wtDirtyTip:
    "Há alterações não commitadas. Elas só existem nesta pasta e iriam junto para a Lixeira.",
  wtDirtyUnknown: "Com alterações",
  wtHeadNotRead: "Commit não lido",
  wtHeadNotReadTip: "O git não disse em qual commit este worktree está: o último commit e se ele foi mesclado não são conhecidos. O git disse: {detail}",
  wtSizeNotReadTip: "Parte desta pasta não pôde ser lida: o tamanho conta só o que foi lido. {detail}",
  wtNotReadPlace: "{path} — {reason}",
  wtNotRead: "{count} lugar(es) não puderam ser lidos: um repositório com worktrees ali pode estar faltando nesta lista.",
  wtStatusNotRead: "Alterações não lidas",
  wtStatusNotReadTip: "O git não disse se há alterações não commitadas: {reason}. O git disse: {detail}",
  wtMerged: "Já mesclado",
  wtMergedTip: "Todos os commits já estão no branch padrão ({branch}).",
  wtNotMerged: "Não mesclado",
  wtNotMergedTip:
    "Há commits que ainda não estão no branch padrão. Eles continuam no branch depois de remover a pasta.",
  wtNoCommits: "Sem commits",
  wtLocked: "Travado",
  wtLockedTip:
    "O git marcou este worktree como travado (git worktree lock). Destrave no terminal se quiser remover.",
  wtGone: "Pasta sumiu",
  wtGoneTip:
    "A pasta não existe mais; só sobrou o registro no .git. Use “Limpar registros velhos”.",
  wtPrunePassesLocked: "Travado: limpar registros velhos deixa o registro dele. Destrave no terminal para que ele saia.",
  wtPrunePassesBy: "Limpar registros velhos deixa o registro dele: ele não foi lido como o de uma pasta que sumiu.",
  wtEnv: ".env",
  wtEnvTip:
    "Tem arquivos .env (segredos e configurações locais). Confira se há cópia em outro lugar antes de remover.",
  wtLastCommit: "último commit há {days} dia(s)",
  wtSelectSafe: "Marcar limpos e mesclados",
  wtSelectNone: "Desmarcar tudo",
  wtNeedsAdvanced:
    "Tem alterações não commitadas: ligue o modo avançado para poder remover.",
  wtPrune: "Limpar registros velhos ({count})",
  wtRemove: "Remover worktrees",
  wtSelected: "Selecionados: {size}",
  wtConfirmTitle: "Remover os worktrees selecionados?",
  wtConfirmBody:
    "{count} worktree(s), {size}. Depois rodamos git worktree prune. Os branches ficam no repositório e o principal nunca é tocado. Dá para recuperar a pasta pela Lixeira.",
  wtConfirmRejected: "Estes ficam de fora:",
  wtConfirmDirty:
    "{count} selecionado(s) com alterações não commitadas. Essas alterações só existem nessa pasta.",
  wtConfirmDirtyAck:
    "Entendo: as alterações não commitadas vão para a Lixeira junto com a pasta",
  wtDone:
    "{count} worktree(s) na Lixeira ({size}). git worktree prune rodou em {repos} repositório(s).",
  wtPruneTitle: "Limpar registros velhos?",
  wtPruneBody:
    "Roda git worktree prune. Só apaga do .git o registro de worktrees cujas pastas não existem mais. Nenhum arquivo seu é tocado.",
  wtPruneNone: "Nada para limpar.",
  wtPruneDone: "Registros limpos: {count}.",
  wtRecordsKept:
    "{count} registro(s) de worktree aqui que a poda do git manteria: o que eles indicam não pôde ser examinado, então não se sabe se sumiu:",
  wtPruneKept:
    "{count} registro(s) de worktree protegido(s) da poda do git: a pasta não pôde ser alcançada, então não se sabe se sumiu:",
  locksLeft:
    "O git foi parado no limite de tempo e deixou {count} arquivo(s) de trava. Quando nenhum git estiver rodando nesse repositório, apague-os, ou o git vai recusar a próxima mudança ali:",
  wtPruneFailed: "git worktree prune não rodou em {count} repositório(s):",
  toolsTitle: "Comandos das ferramentas",
  toolsIntro:
    "Comandos das próprias ferramentas. Primeiro mostramos a prévia; nada roda sem você confirmar. Estes apagam de vez (não passam pela Lixeira).",
  toolsScanning: "Perguntando às ferramentas o que dá para liberar…",
  toolsNotInstalled: "Não instalado ou não está rodando",
  toolsScanFailed: "Não deu para consultar: {reason}",
  toolsFailedBadge: "Falhou",
  toolsNothing: "Nada para limpar",
  toolsUpTo: "até {size}",
  toolsRun: "Ver prévia…",
  toolsConfirmTitle: "Rodar {cmd}?",
  toolsConfirmBody:
    "Isto apaga de vez pela própria ferramenta (não vai para a Lixeira).",
  toolsConfirmPreview: "Prévia da ferramenta:",
  toolsConfirmOk: "Rodar agora",
  toolsDone: "{cmd}: pronto.",
  toolsFailed: "{cmd} falhou: {error}",
  tool: {
    simctl_unavailable: "Simuladores sem iOS instalado",
    brew_cleanup: "Homebrew: versões antigas",
    docker_prune: "Docker: itens sem uso",
    git_gc: "Compactar repositório (git gc)",
  },
  toolCmd: {
    simctl_unavailable: "xcrun simctl delete unavailable",
    brew_cleanup: "brew cleanup",
    docker_prune: "docker system prune -f",
    git_gc: "git gc",
  },
  toolDesc: {
    simctl_unavailable:
      "Simuladores de versões do iOS que o Xcode não tem mais. Comando: xcrun simctl delete unavailable.",
    brew_cleanup:
      "Versões antigas de fórmulas e downloads guardados. Comando: brew cleanup (prévia com brew cleanup -n).",
    docker_prune:
      "Containers parados, redes sem uso, imagens sem tag e cache de build. Volumes e imagens com tag ficam. Comando: docker system prune -f.",
    git_gc:
      "Pasta .git grande. git gc compacta o histórico sem apagar nenhum commit.",
  },
  gitSize: ".git com {size}",
  whitelistNotReadHint: "Caches que ela protege podem aparecer aqui; por isso nada vem marcado, e a limpeza espera até dar para ler a lista.",
  wtLastCommitToday: "último commit hoje",
  wtLeftOutBadge: "Não examinado",
};
