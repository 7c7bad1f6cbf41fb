import type { Dictionary } from "../types";

export const disk: Dictionary = {
  title: "Mapa do disco",
  subtitle:
    "Veja onde o espaço está indo, pasta por pasta, e mande para a Lixeira o que não precisa mais.",
  configTitle: "O que mapear",
  rootLabel: "Pasta",
  rootPlaceholder: "~ (sua pasta de usuário)",
  rootHelp:
    "Uma pasta dentro da sua pasta de usuário, como ~/Downloads ou ~/Library. Vazio mapeia a pasta de usuário inteira.",
  depthLabel: "Profundidade",
  depthHelp:
    "Quantos níveis de subpastas mostrar. Mais níveis detalham mais, mas demoram mais.",
  scanButton: "Mapear",
  rescan: "Mapear de novo",
  rescanHint: "Lê o disco outra vez, sem usar o mapa guardado.",
  cancel: "Cancelar",
  progressFull: "Lendo o disco… em pastas grandes isso leva um tempinho.",
  progressDeeper: "Abrindo esta pasta em mais detalhe…",
  progressCount: "{count} item(ns) lido(s)",
  progressCurrent: "Agora em {folder}",
  partialNote:
    "Mapa parcial: a leitura parou depois de {count} item(ns). Os tamanhos podem estar menores que o real.",
  unreadableNote:
    "{count} item(ns) não puderam ser lidos (sem permissão) e ficaram de fora.",
  scanFailed: "Não deu para mapear: {detail}",
  jobRefresh: "A atualização da pasta",
  emptyResult:
    "Escolha uma pasta e clique em Mapear para ver o que ocupa espaço nela.",
  navTitle: "Dentro de {name}",
  breadcrumb: "Caminho da pasta",
  sizeMeaning:
    "Espaço ocupado de verdade no disco, somando tudo o que há dentro.",
  mapShare: "{pct}% do mapa",
  sizeMeaningFloor:
    "Espaço ocupado no disco pelo que pôde ser lido: uma pasta dentro não pôde ser lida, então há mais.",
  sizeNotRead:
    "Não foi possível ler esta pasta: o que ela guarda e seu tamanho não são conhecidos. Tente lê-la de novo.",
  notReadNoTrash: "Nada é oferecido sobre uma pasta que não pôde ser lida: leia-a de novo antes.",
  backButton: "Voltar",
  trashButton: "Mover para a Lixeira",
  trashTooltipOk: "Move esta pasta para a Lixeira. Dá para desfazer pelo Histórico.",
  trashTooltipCaution:
    "Cuidado: esta pasta costuma guardar dados de apps ou do sistema. Revise antes de mover.",
  topFolders: "Maiores itens",
  topNotRead: "não lido",
  topNotReadHint: "Não foi possível ler {path}: seu tamanho não é conhecido.",
  treemapOf: "Mapa de {name}",
  otherItems: "Outros itens",
  othersCount: "{count} outro(s) item(ns)",
  leafTitle: "Pasta sem detalhes",
  leafBody:
    "O mapa ainda não abriu o que está dentro desta pasta. Leia mais um nível para ver.",
  scanDeeper: "Ver mais detalhes",
  ctxOpen: "Abrir",
  ctxReveal: "Mostrar no Finder",
  ctxTrash: "Mover para a Lixeira",
  deniedCount: "{count} pasta(s) sem permissão de leitura",
  deniedRetry: "Tentar de novo",
  riskCaution: "Cuidado",
  riskUsuallyOk: "Em geral pode limpar",
  riskPersonal: "Arquivos seus",
  riskUnknown: "Desconhecido",
  confirmTitle: "Mover para a Lixeira?",
  confirmBody: "{path} vai para a Lixeira.",
  confirmCaution:
    "Esta pasta costuma guardar dados que apps ou o macOS usam. Só continue se souber o que há nela.",
  confirmLabel: "Mover para a Lixeira",
  folders: {
    containers: {
      blurb: "Dados dos apps do sandbox do macOS: documentos, ajustes e caches de cada app.",
      trash: "Apagar aqui pode fazer apps perderem documentos e ajustes.",
    },
    groupContainers: {
      blurb: "Dados compartilhados entre apps do mesmo fabricante (Office, iCloud, mensagens).",
      trash: "Apagar aqui pode fazer vários apps perderem dados de uma vez.",
    },
    caches: {
      blurb: "Caches que os apps recriam sozinhos.",
      trash: "Em geral pode ir para a Lixeira; os apps recriam o que precisarem. Prefira a tela Limpar, que escolhe app por app.",
    },
    logs: {
      blurb: "Registros de diagnóstico de apps e do sistema.",
      trash: "Em geral pode ir para a Lixeira; só serve para suporte técnico.",
    },
    applicationSupport: {
      blurb: "Dados dos apps: bancos de dados, contas, plug-ins e ajustes.",
      trash: "Apagar aqui pode fazer apps perderem dados e logins. Use Desinstalar para remover um app com as sobras.",
    },
    preferences: {
      blurb: "Ajustes dos apps e do macOS (arquivos .plist).",
      trash: "Apagar faz os apps voltarem às configurações de fábrica.",
    },
    library: {
      blurb: "A Biblioteca do usuário: dados, caches e ajustes de todos os apps.",
      trash: "Nunca mova a Biblioteca inteira; abra as pastas de dentro e escolha.",
    },
    downloads: {
      blurb: "Arquivos que você baixou.",
      trash: "São arquivos seus: confira o que há antes de mover.",
    },
    documents: {
      blurb: "Seus documentos.",
      trash: "São arquivos seus: confira o que há antes de mover.",
    },
    desktop: {
      blurb: "Os arquivos da sua Mesa.",
      trash: "São arquivos seus: confira o que há antes de mover.",
    },
    movies: {
      blurb: "Seus vídeos e projetos de vídeo.",
      trash: "São arquivos seus: confira o que há antes de mover.",
    },
    pictures: {
      blurb: "Suas imagens, incluindo a biblioteca do app Fotos.",
      trash: "Nunca mova a biblioteca do Fotos por aqui; use o próprio app Fotos.",
    },
    music: {
      blurb: "Suas músicas e projetos de áudio.",
      trash: "São arquivos seus: confira o que há antes de mover.",
    },
    applications: {
      blurb: "Apps instalados só para você.",
      trash: "Para remover um app com as sobras, use Desinstalar.",
    },
    trash: {
      blurb: "O que já está na Lixeira.",
      trash: "Para liberar este espaço, esvazie a Lixeira na tela Lixeira.",
    },
    derivedData: {
      blurb: "Builds intermediários e índices do Xcode.",
      trash: "Pode ir para a Lixeira; o Xcode recria no próximo build (que demora mais).",
    },
    deviceSupport: {
      blurb: "Símbolos que o Xcode baixa para cada versão de iOS dos seus aparelhos.",
      trash: "Pode ir para a Lixeira; o Xcode baixa de novo ao conectar o aparelho.",
    },
    simulator: {
      blurb: "Simuladores do Xcode e os dados deles.",
      trash: "Prefira apagar simuladores pelo Xcode ou pela tela Projetos (modo avançado).",
    },
    nodeModules: {
      blurb: "Dependências de um projeto JavaScript.",
      trash: "Pode ir para a Lixeira; volta com npm install.",
    },
    npmCache: {
      blurb: "Cache de pacotes do npm.",
      trash: "Pode ir para a Lixeira; o npm baixa de novo quando precisar.",
    },
    cargo: {
      blurb: "Ferramentas e cache de pacotes do Rust (Cargo).",
      trash: "O cache pode ir; as ferramentas instaladas (rustup, binários) somem junto se mover a pasta inteira.",
    },
    gradle: {
      blurb: "Cache e distribuições do Gradle.",
      trash: "Pode ir para a Lixeira; o próximo build baixa de novo (demora mais).",
    },
    home: {
      blurb: "Sua pasta de usuário: seus arquivos e os dados de todos os apps que você usa.",
      trash: "Nunca mova a pasta de usuário inteira; abra as pastas de dentro e escolha.",
    },
    generic: {
      blurb: "Uma pasta sem tipo conhecido.",
      trash: "Confira o que há dentro antes de mover.",
    },
  },
  whitelistNotReadHint: "Pastas que ela protege podem aparecer no mapa: confira bem antes de mover alguma para a Lixeira.",
};
