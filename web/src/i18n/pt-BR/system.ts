import type { Dictionary } from "../types";

export const status: Dictionary = {
  title: "Status",
  subtitleLive: "{os} · {host} · ligado há {uptime}",
  refreshEvery: "Atualiza a cada {secs}s",
  health: "Saúde",
  healthLevel: {
    good: "Tudo bem",
    fair: "Atenção",
    poor: "Precisa de cuidado",
  },
  healthReason: {
    memCritical: "memória no limite",
    memWarning: "memória apertada",
    diskCritical: "disco quase cheio",
    diskLow: "pouco espaço livre",
    cpuBusy: "processador ocupado",
    thermal: "Mac quente (desempenho reduzido)",
    swapHigh: "muito uso de swap",
  },
  healthAllGood: "Nada fora do normal.",
  healthNone: "Sem nota",
  healthUnread: "Não lidos: {figures}.",
  unreadFigure: {
    cpu: "processadores",
    cpuUsage: "uso do processador",
    memory: "memória",
    pressure: "pressão de memória",
    disk: "discos",
    processes: "processos",
    swap: "swap",
    thermal: "temperatura",
  },
  processesUnavailable: "Não deu para ler a lista de processos.",
  volumesUnavailable: "Não deu para ler os discos.",
  cpu: "Processador",
  coresN: "{count} núcleo(s)",
  memory: "Memória",
  ofTotal: "de {total}",
  network: "Rede",
  netIn: "Recebendo",
  netOut: "Enviando",
  diskIo: "Atividade do disco",
  diskRead: "Leitura",
  diskWrite: "Gravação",
  gpu: "GPU",
  gpuHint: "Uso do processador gráfico",
  unavailable: "Indisponível",
  power: "Energia",
  battery: "Bateria",
  source: "Fonte",
  onBattery: "Bateria",
  onAc: "Tomada",
  thermal: "Temperatura",
  thermalState: {
    nominal: "Normal",
    throttled: "Reduzindo desempenho",
  },
  load: "Carga",
  loadAvg: "Carga média (1, 5, 15 min)",
  uptime: "Ligado há",
  swap: "Swap",
  processes: "Processos",
  processesHint:
    "Os que mais usam o Mac agora. Fixe os que quiser acompanhar; só dá para encerrar processos seus.",
  procName: "Nome",
  procCpu: "CPU",
  procMem: "Memória",
  procDisk: "Disco",
  pin: "Fixar {name} no topo",
  unpin: "Soltar {name}",
  pidTip: "PID {pid}",
  quit: "Encerrar",
  systemProc: "Sistema",
  systemProcTip: "Processo do sistema ou de outro usuário — não dá para encerrar daqui.",
  quitTitle: "Encerrar {name}?",
  quitBody:
    "Pedimos ao processo para fechar. Trabalho não salvo nesse app pode se perder.",
  kill: {
    sent: "Pedimos para {name} encerrar.",
    not_found: "{name} já não está rodando.",
    name_mismatch:
      "Não encerramos: o processo mudou e já não é {name}.",
    not_yours: "{name} não é um processo seu — não dá para encerrar daqui.",
    protected: "{name} é protegido e não pode ser encerrado.",
    failed: "Não deu para encerrar {name}.",
  },
  volumes: "Discos",
  refreshButton: "Atualizar",
  system: "Sistema",
  os: "Sistema operacional",
  hostname: "Nome do Mac",
  brand: "Modelo do processador",
  cores: "Núcleos",
  usage: "Uso",
  total: "Total",
  used: "Usado",
  disks: "Discos",
  mountPoint: "Ponto de montagem",
  filesystem: "Sistema de arquivos",
  available: "Disponível",
};

export const memory: Dictionary = {
  title: "Memória",
  usedOf: "{used} em uso de {total}",
  app: "Apps",
  appHint: "Memória que os apps estão usando agora.",
  wired: "Fixa",
  wiredHint: "Reservada pelo macOS; não pode ser liberada.",
  compressed: "Comprimida",
  compressedHint: "Memória que o macOS comprimiu para caber mais.",
  cachedFiles: "Arquivos em cache",
  cachedFilesHint:
    "Arquivos guardados para abrir mais rápido; o macOS libera quando precisa.",
  free: "Livre",
  freeHint: "Sem uso no momento.",
  pressure: {
    normal: "Pressão normal",
    warn: "Pressão alta",
    critical: "Pressão crítica",
  },
  pressureAdvice: {
    warn: "A memória está apertada. Fechar apps que você não está usando ajuda.",
    critical:
      "A memória está no limite e o Mac pode ficar lento. Feche apps ou abas pesadas.",
  },
  explain:
    "Memória livre baixa é normal no macOS: ele usa a sobra como cache. O que importa é a pressão.",
};

export const snapshots: Dictionary = {
  title: "Snapshots locais",
  explain:
    "O macOS guarda snapshots do disco (Time Machine e atualizações do sistema). Eles ocupam espaço que aparece como “liberável” e somem sozinhos quando o disco precisa.",
  check: "Verificar snapshots",
  recheck: "Verificar de novo",
  unavailable: "Não deu para listar os snapshots neste Mac.",
  failed: "Não deu para listar os snapshots: {reason}.",
  none: "Nenhum snapshot local.",
  count: "{count} snapshot(s)",
  tmCount: "{count} do Time Machine",
  tmAt: "Time Machine — {date}",
  tm: "Time Machine",
  osUpdate: "Atualização do macOS",
  readOnly: "O Nimbra só mostra os snapshots; nunca apaga nenhum.",
  howtoTitle: "Como apagar pelo Terminal",
  howtoStep1: "Abra o Terminal (Aplicativos › Utilitários).",
  howtoStep3: "Cole estes comandos. O macOS pede a sua senha de administrador:",
  howtoStep4: "Volte aqui e verifique de novo o espaço livre.",
  copyCommands: "Copiar comandos",
  copied: "Copiado!",
};

export const optimize: Dictionary = {
  title: "Otimizar",
  subtitle:
    "Tarefas de manutenção do macOS. Marque as que quiser rodar; nada é apagado — o que sai vai para a Lixeira.",
  run: "Rodar {count} tarefa(s)",
  running: "Rodando…",
  selectAll: "Marcar todas",
  selectNone: "Desmarcar todas",
  adminBadge: "Pede senha",
  adminHint:
    "Tarefas marcadas com “Pede senha” abrem o pedido de senha de administrador do macOS, uma vez por execução.",
  envBattery: "Na bateria ({pct}%)",
  envAc: "Na tomada",
  envVpn: "VPN conectada",
  envPressure: "Memória no limite",
  envUnread: {
    power: "Fonte de energia desconhecida",
    vpn: "VPN desconhecida",
    pressure: "Pressão de memória desconhecida",
  },
  unreadItems:
    "{count} item(ns) não puderam ser verificados e ficam como estão: o programa deles está num disco que não está conectado, ou não pôde ser examinado. Conecte o disco (ou corrija as permissões) e abra esta tela de novo para verificá-los.",
  itemsCount: "{count} item(ns)",
  none: "Nada para fazer agora.",
  blocked: {
    low_battery: "Bateria baixa: ligue o Mac na tomada para rodar.",
    power_unread:
      "Não foi possível ler o nível da bateria, por isso isto espera: ligue o Mac na tomada e tente de novo (se continuar, a ferramenta de energia não está respondendo).",
    pressure_unread:
      "Não foi possível ler a pressão de memória, por isso isto espera: tente de novo daqui a pouco, ou reinicie o Mac se continuar.",
    vpn_unread:
      "Não foi possível saber se há uma VPN conectada, por isso o DNS não é limpo: confira a VPN em Ajustes do Sistema › Rede e tente de novo.",
    memory_pressure: "Memória no limite: feche alguns apps e tente de novo.",
    vpn_active: "VPN conectada: desconecte para limpar o DNS.",
  },
  outcome: {
    ok: "feito",
    skipped: "pulado",
    error: "falhou",
    cancelled: "cancelado",
  },
  done: "{ok} tarefa(s) concluída(s).",
  notDone: "{count} tarefa(s) não terminaram:",
  noReason: "sem motivo informado",
  confirmTitle: "Rodar as tarefas marcadas?",
  confirmBody:
    "As tarefas rodam agora. Arquivos removidos vão para a Lixeira e dá para desfazer pelo Histórico.",
  skippedTitle: "O que não oferecemos",
  skippedBody:
    "Limpar a memória RAM, rodar scripts de manutenção antigos ou reparar permissões não ajuda nos Macs atuais — o macOS já cuida disso sozinho.",
  tasks: {
    quick_look: {
      title: "Refazer miniaturas do Quick Look",
      body: "Corrige prévias erradas ou que não aparecem no Finder.",
    },
    launch_services: {
      title: "Refazer a lista “Abrir com”",
      body: "Tira apps repetidos ou removidos do menu “Abrir com”. Pode levar alguns minutos.",
    },
    ds_store_network: {
      title: "Sem .DS_Store na rede e em USB",
      body: "O Finder deixa de criar arquivos .DS_Store em discos de rede e pendrives.",
    },
    broken_agents: {
      title: "Agentes de inicialização quebrados",
      body: "Move para a Lixeira agentes que apontam para programas que não existem mais.",
    },
    saved_state: {
      title: "Estados salvos antigos",
      body: "Move para a Lixeira janelas salvas de apps não abertos há mais de 30 dias.",
    },
    dock_refresh: {
      title: "Reiniciar o Dock",
      body: "Resolve ícones travados ou repetidos no Dock.",
    },
    dns_flush: {
      title: "Limpar o cache de DNS",
      body: "Ajuda quando sites não abrem ou apontam para o endereço antigo.",
    },
  },
};

export const doctor: Dictionary = {
  title: "Diagnóstico",
  subtitle:
    "Verificações rápidas do Mac e das permissões do Nimbra. O relatório não leva caminhos, nome de usuário nem chaves.",
  rerun: "Verificar de novo",
  copy: "Copiar relatório",
  copied: "Relatório copiado.",
  openFda: "Abrir Acesso Total ao Disco",
  back: "Voltar aos Ajustes",
  reportHeader: "Relatório do Nimbra Pro",
  level: {
    ok: "OK",
    warn: "Atenção",
    error: "Problema",
    info: "Info",
  },
  checks: {
    full_disk_access: {
      title: "Acesso Total ao Disco",
      ok: "O Nimbra consegue ler as pastas protegidas.",
      warn: "Sem Acesso Total ao Disco: algumas pastas ficam de fora das análises.",
      info: "Não deu para verificar neste Mac.",
    },
    disk: {
      title: "Espaço no disco",
      ok: "{value} usado — espaço de sobra.",
      warn: "{value} usado — o disco está ficando cheio.",
      error: "{value} usado — o disco está quase cheio e o Mac pode ficar lento.",
      info: "Não deu para ler o disco de inicialização.",
    },
    memory_pressure: {
      title: "Pressão de memória",
      ok: "Normal.",
      warn: "Alta — fechar apps ajuda.",
      error: "Crítica — o Mac pode ficar lento.",
      info: "Não deu para ler.",
    },
    crashes_app: {
      title: "Falhas do Nimbra",
      ok: "Nenhuma falha nos últimos 7 dias.",
      warn: "{value} falha(s) nos últimos 7 dias. Mande este relatório para o suporte.",
    },
    crashes_all: {
      title: "Falhas de apps",
      info: "{value} relatório(s) de falha nos últimos 7 dias.",
      warn: "{value} relatórios de falha nos últimos 7 dias — algum app está instável.",
    },
    trash_access: {
      title: "Acesso à Lixeira",
      ok: "O Nimbra consegue ler a Lixeira.",
      warn: "O macOS não deixou ler a Lixeira. Dê Acesso Total ao Disco ao Nimbra.",
      info: "Não deu para verificar a Lixeira.",
    },
  },
};
