import type { Dictionary } from "../types";

export const app: Dictionary = {
  title: "Nimbra Pro",
  subtitle: "Limpeza e manutenção do Mac",
  browserModeWarning:
    "Modo navegador: os dados são de exemplo e nada é alterado no seu Mac.",
  license: "© Nimbra Pro. Todos os direitos reservados.",
};

export const nav: Dictionary = {
  dashboard: "Início",
  sectionCleanup: "Limpeza",
  clean: "Limpar",
  dev: "Projetos",
  disk: "Mapa do disco",
  large: "Arquivos grandes",
  duplicates: "Duplicados",
  privacy: "Privacidade",
  trash: "Lixeira",
  sectionApps: "Apps",
  uninstall: "Desinstalar",
  startup: "Inicialização",
  sectionSystem: "Sistema",
  history: "Histórico",
  optimize: "Otimizar",
  status: "Status",
  settings: "Ajustes",
  doctor: "Diagnóstico",
};

export const tray: Dictionary = {
  diskFree: "Disco livre: {free}",
  memory: "Memória: {pct}% · {pressure}",
  pressureNormal: "pressão normal",
  pressureWarn: "pressão alta",
  pressureCritical: "pressão crítica",
  open: "Abrir Nimbra Pro",
  smartScan: "Analisar meu Mac (Smart Scan)",
  quit: "Sair",
};

export const common: Dictionary = {
  loading: "Carregando...",
  close: "Fechar",
  cancel: "Cancelar",
  unknownError: "Erro desconhecido",
  timeout:
    "{label} passou de {secs}s — tente uma pasta menor ou menos profundidade.",
  ok: "OK",
  retry: "Tentar de novo",
  refresh: "Atualizar",
  save: "Salvar",
  remove: "Remover",
  open: "Abrir",
  yes: "Sim",
  no: "Não",
  back: "Voltar",
  whitelistUnreadable:
    "Não foi possível ler a sua lista “Nunca limpar”: {error}. Nada foi limpo, para não mexer no que você protegeu.",
  whitelistNotRead: "Não foi possível ler a sua lista “Nunca limpar”",
  atLeast: "pelo menos {size}",
};

export const time: Dictionary = {
  justNow: "agora mesmo",
  minutesAgo: "há {n} min",
  hoursAgo: "há {n} h",
  daysAgo: "há {n} d",
};

export const statusBadge: Dictionary = {
  error: "Falha ao carregar",
  loading: "Carregando…",
  refreshing: "Atualizando…",
  stale: "Desatualizado ({ago})",
  staleHint: "Os dados estão desatualizados — analise de novo para atualizar",
  fresh: "Atualizado {ago}",
};
