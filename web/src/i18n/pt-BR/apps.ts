import type { Dictionary } from "../types";

export const uninstall: Dictionary = {
  listFailed: "Não foi possível ler os apps instalados",
  title: "Desinstalar",
  subtitleTrash:
    "Remova apps junto com caches, ajustes e sobras. Tudo vai para a Lixeira e dá para desfazer pelo Histórico.",
  tabApps: "Apps",
  tabOrphans: "Sobras de apps removidos",
  tabUpdates: "Atualizações",
  apps: "Apps",
  appsN: "Apps ({count})",
  searchPlaceholder: "Buscar por nome ou identificador",
  readingApps: "Lendo os apps instalados…",
  loading: "Carregando…",
  noBundleId: "sem identificador",
  leftoverNotRead: "não lido",
  leftoverNotReadHint: "Parte disto não pôde ser lida: o que guarda e seu tamanho não são conhecidos. Não vem marcado.",
  sizeUnread: "Parte deste app não pôde ser lida: o tamanho conta só o que foi lido.",
  bundleUnread: "não foi possível ler as informações dele (Info.plist)",
  noApps: "Nenhum app foi encontrado nas pastas de Aplicativos.",
  appsNotListed:
    "Não foi possível ler os apps em {path}, então nenhum aparece na lista. Se a pasta fica num disco, conecte o disco; se não, verifique se sua conta pode abrir a pasta.",
  folderNotListed:
    "Não foi possível ler os apps em {path}, então eles não aparecem na lista. Se a pasta fica num disco, conecte o disco; se não, verifique se sua conta pode abrir a pasta.",
  noAppsRead: "Nenhum app foi encontrado nas pastas de Aplicativos que puderam ser lidas.",
  noMatch: "Nenhum app corresponde a “{query}”.",
  details: "Detalhes",
  pickApp: "Escolha um app na lista para ver o que seria removido.",
  protectedNote:
    "Este é um app do sistema e é protegido: o Nimbra não remove apps do macOS.",
  computing: "Calculando o que seria removido…",
  running:
    "O app está aberto. Feche o app para poder desinstalar ou redefinir.",
  simulationBadge: "Simulação",
  selectedTotal: "Selecionado: {size}",
  uncheckHint:
    "Desmarque o que quiser manter. Só vem marcado o que é seguro remover.",
  planLabel: "Itens que seriam removidos",
  dockOption: "Tirar do Dock",
  loginOption: "Tirar dos itens de início",
  moveN: "Mover {count} item(ns) para a Lixeira",
  reset: "Redefinir app",
  resetHint:
    "Redefinir mantém o app e remove só os dados e ajustes marcados, como se ele fosse aberto pela primeira vez.",
  resultN: "{count} item(ns) foram para a Lixeira ({size}).",
  leftForApp: "Os outros {count} item(ns) marcados ficaram onde estavam, porque o app não pôde ser movido:",
  dockRemoved: "Removido do Dock.",
  dockNotRestarted:
    "O Dock não foi reiniciado: {reason}. O ícone do app some na próxima vez que o Dock abrir, por exemplo quando você entrar de novo na sua conta.",
  leftOutNotRead:
    "{count} item(ns) com o nome de auxiliares deste app ficaram de fora: não foi possível ler {apps} app(s) (como {first}), e os itens podem ser de um deles.",
  dockUnreadable:
    "Não deu para ler o Dock: {reason}. Não sabemos se o app tem um ícone lá nem podemos tirá-lo: confira o Dock você mesmo depois de desinstalar.",
  loginRemoved: "Removido dos itens de início.",
  failures: "Não deu para mover: {list}",
  confirmUninstallTitle: "Desinstalar {app}?",
  confirmResetTitle: "Redefinir {app}?",
  confirmBodyN: "{count} item(ns), {size}, vão para a Lixeira.",
  moveToTrash: "Mover para a Lixeira",
  securityTitle: "App de segurança ou VPN",
  securityHint:
    "Apps de segurança e VPN costumam instalar partes no sistema. Use o desinstalador do fabricante para remover tudo.",
  vendorTitle: "O app tem desinstalador próprio",
  vendorHint:
    "O fabricante incluiu um desinstalador. Ele pode remover partes que ficam fora da sua pasta de usuário.",
  openVendor: "Mostrar desinstalador",
  personalTitle: "Dados seus que ficam",
  personal: {
    icloud: "Documentos do app no iCloud Drive ({size})",
    documents: "Documentos dentro do app ({size})",
    large_support: "Dados grandes em Application Support ({size})",
  },
  personalUnread: {
    icloud: "Não foi possível ler a pasta de documentos do iCloud Drive: {reason}. Ela pode guardar documentos deste app",
    documents: "Não foi possível ler os documentos dentro do app: {reason}. Eles podem guardar dados seus",
    large_support: "Não foi possível ler os dados em Application Support: {reason}",
  },
  personalUnreadHint:
    "Para ver o que há lá, conecte o disco em que fica ou corrija as permissões no Finder, e depois abra o app de novo aqui.",
  reveal: "Mostrar",
  personalHint:
    "Estes dados não são removidos. Apague por conta própria só se não precisar mais deles.",
  systemItemsTitle: "Itens do sistema",
  systemItemsHint:
    "Estes arquivos ficam nas pastas do sistema e precisam de senha de administrador para remover. O Nimbra não mexe neles.",
  processesNotReadHint:
    "Nada foi planejado, então nada sai do lugar. Feche o app se estiver aberto e clique em Tentar de novo; se acontecer de novo, dê Acesso Total ao Disco ao Nimbra em Ajustes do Sistema › Privacidade e Segurança.",
};

export const orphans: Dictionary = {
  title: "Sobras de apps removidos",
  intro:
    "Arquivos de apps que já não estão instalados. Só vêm marcados, com “Marcar os antigos”, os grupos sem uso recente e sem dados seus.",
  rescan: "Analisar de novo",
  scanning: "Procurando sobras…",
  empty: "Nenhuma sobra de app removido encontrada.",
  items: "{count} item(ns)",
  lastUsed: "último uso em {date}",
  recentHint: "Usado recentemente — o app pode ter sido só movido.",
  userDataHint: "Pode ter dados seus.",
  selectAllOld: "Marcar os antigos",
  clear: "Desmarcar tudo",
  selected: "Selecionado",
  moveToTrash: "Mover para a Lixeira",
  confirmTitle: "Mover as sobras para a Lixeira?",
  confirmBody:
    "{count} item(ns), {size}, vão para a Lixeira. Dá para desfazer pelo Histórico.",
  confirmLabel: "Mover para a Lixeira",
  done: "{size} foram para a Lixeira.",
  errors: "{count} item(ns) não puderam ser movidos e continuam no lugar:",
  appsNotRead:
    "Nenhuma sobra é oferecida enquanto não dá para ler as informações destes {count} app(s): qualquer um deles pode ser dono do que parece ter ficado para trás.",
  appsNotReadHint:
    "Dê ao Nimbra Acesso Total ao Disco em Ajustes do Sistema › Privacidade e Segurança, ou confira se você pode abrir esses apps, e toque em “Analisar de novo”.",
  folderNotRead:
    "Nenhuma sobra é oferecida enquanto esta pasta de aplicativos não puder ser lida: qualquer app nela pode ser dono do que parece ter ficado para trás.",
};

export const updates: Dictionary = {
  title: "Atualizações de apps",
  intro:
    "Consultamos o servidor de atualização de cada app (Sparkle) e o Homebrew. Nada é baixado nem instalado.",
  check: "Procurar atualizações",
  checkAgain: "Procurar de novo",
  checking: "Consultando…",
  summary: "{checked} app(s) consultado(s) · {count} atualização(ões)",
  failed: "Sem resposta de {count}.",
  allCurrent: "Tudo em dia.",
  answeredCurrent: "Os apps que responderam estão em dia.",
  checkFailed: "A verificação falhou: nenhum servidor de atualização respondeu, nem o Homebrew.",
  checkFailedNoBrew: "A verificação falhou: nenhum servidor de atualização respondeu, e o Homebrew não está instalado.",
  nothingAsked:
    "Nenhum dos seus apps indica um servidor de atualização para consultar, e o Homebrew não respondeu: nada foi verificado.",
  nothingAskedNoBrew:
    "Nenhum dos seus apps indica um servidor de atualização para consultar, e o Homebrew não está instalado: nada foi verificado.",
  open: "Abrir app",
  openHint:
    "Abre o app. Use o comando de procurar atualizações do menu do próprio app.",
  copy: "Copiar comando",
  copied: "Copiado",
  homebrewFailed: "Não foi possível consultar o Homebrew: {reason}.",
  appsNotChecked: "Não foi possível ler as informações (Info.plist) de {count} app(s), então as atualizações deles não foram procuradas:",
  folderNotChecked:
    "Não foi possível ler os apps em {path}, então as atualizações deles não foram procuradas. Se a pasta fica num disco, conecte o disco e procure de novo.",
};
