import type { Dictionary } from "../types";

export const settings: Dictionary = {
  title: "Ajustes",
  subtitle: "Como o Nimbra Pro se comporta, no seu idioma e do seu jeito.",
  appearanceTitle: "Geral",
  appearanceLabel: "Aparência",
  appearanceHint: "Automático segue o modo claro ou escuro do macOS.",
  appearanceLight: "Claro",
  appearanceDark: "Escuro",
  appearanceSystem: "Automático",
  languageLabel: "Idioma",
  safetyTitle: "Segurança",
  dryRunDefault: "Começar sempre em simulação",
  dryRunDefaultHint:
    "As telas de limpeza abrem com a simulação ligada: você vê o relatório antes de mover qualquer coisa.",
  confirmBeforeDelete: "Confirmar antes de mover para a Lixeira",
  confirmBeforeDeleteHint:
    "Mostra um resumo do que vai sair e pede sua confirmação antes de cada limpeza de verdade.",
  showMediumRisk: "Mostrar itens de risco médio",
  showMediumRiskHint:
    "Lista também caches que podem precisar ser baixados de novo. Nunca vêm marcados.",
  statusTitle: "Status",
  refreshInterval: "Atualizar a cada",
  refreshIntervalHint:
    "Com que frequência a tela de Status atualiza processador, memória e rede.",
  reminderLabel: "Lembrete de limpeza",
  reminderOff: "Desligado",
  reminderEvery: "A cada {days} dias",
  reminderNotify: "Avisar com uma notificação",
  reminderNotifyHint:
    "Uma notificação do macOS quando passar o prazo desde a última limpeza, no máximo uma por período.",
  menuBarTitle: "Barra de menus e inicialização",
  keepInMenuBar: "Manter na barra de menus ao fechar a janela",
  keepInMenuBarHint:
    "Fechar a janela só a esconde; o Nimbra continua no ícone da barra de menus (disco livre e memória). Para sair de vez, use Sair no menu.",
  launchAtLogin: "Abrir ao iniciar o Mac",
  launchAtLoginHint:
    "Abre o Nimbra quando você entra no Mac. Dá para desligar aqui ou em Ajustes do Sistema › Geral › Itens de Início.",
  launchAtLoginUnread: "Não deu para ler se o Nimbra abre ao iniciar o Mac: {error}. A chave espera até dar para ler.",
  launchAtLoginError: "Não deu para mudar: {error}",
  whitelistTitle: "Nunca limpar",
  whitelistHint:
    "O que estiver aqui nunca aparece nas análises nem é limpo. Caminhos valem a partir da sua pasta de usuário e incluem tudo o que está dentro.",
  excludedTargets: "Itens da lista de limpeza",
  excludedTargetsPlaceholder: "ex.: npm_cache",
  excludedPaths: "Caminhos",
  excludedPathsPlaceholder: "ex.: Library/Caches/com.exemplo.app",
  add: "Adicionar",
  remove: "Remover",
  assistant: {
    title: "Assistente de IA",
    keyHint:
      "O assistente usa a sua própria chave de API. Ela fica guardada no Porta-chaves do macOS e só é lida na hora de cada pergunta.",
    apiKey: "Chave de API ({provider})",
    apiKeyUnknown: "Chave de API",
    keyConfigured: "Chave configurada",
    keyMissing: "Nenhuma chave salva",
    keyChecking: "Verificando a chave…",
    keyUnread: "Não deu para verificar a chave",
    prefsUnread:
      "Não deu para ler as escolhas salvas do assistente: {error}. Nada aqui é salvo até dar para ler.",
    removeKey: "Remover",
    pasteKey: "Cole a chave aqui",
    saveKey: "Salvar",
    getKeyLink: "Criar uma chave em {provider}",
    provider: "Provedor",
    providerHint: "As perguntas vão direto do seu Mac para o provedor escolhido.",
    keyPerProvider: "Cada provedor tem a sua chave.",
    providerSoon: "em breve",
    model: "Modelo",
    effort: "Esforço",
    effortLow: "Baixo (mais rápido)",
    effortMedium: "Médio",
    effortHigh: "Alto (mais cuidadoso)",
    persistTranscripts: "Guardar as conversas neste Mac",
  },
  helpTitle: "Ajuda",
  helpBody:
    "Algo estranho? O Diagnóstico confere permissões, espaço e ferramentas e diz o que fazer.",
  openDoctor: "Abrir Diagnóstico",
  aboutTitle: "Sobre",
  aboutBody: "Nimbra Pro {version} — limpeza e manutenção para o seu Mac.",
  checkUpdates: "Procurar atualizações ao abrir",
  checkUpdatesHint:
    "Avisa quando houver versão nova do Nimbra Pro. Nada é instalado sem você confirmar.",
  restoreDefaults: "Restaurar padrões",
};

export const appUpdate: Dictionary = {
  title: "Atualização disponível",
  body: "O Nimbra Pro {version} está disponível. Você tem a versão {current}.",
  notes: "O que mudou",
  hint: "O app baixa a versão nova, confere a assinatura e reinicia sozinho. Suas configurações continuam.",
  later: "Agora não",
  install: "Atualizar e reiniciar",
  installing: "Atualizando…",
  error: "Não deu para atualizar agora: {error}. Tente de novo mais tarde.",
  checkNow: "Procurar agora",
  checking: "Procurando…",
  upToDate: "Você já tem a versão mais recente.",
  available: "Versão nova disponível.",
  failed: "Não deu para verificar agora. Confira a internet e tente de novo.",
};

export const reminder: Dictionary = {
  notifyTitle: "Hora de uma faxina no Mac?",
  notifyBody:
    "Já faz {days} dias desde a sua última limpeza. Abra o Nimbra Pro e simule primeiro — nada é apagado sem você ver.",
};
