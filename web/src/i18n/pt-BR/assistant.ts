import type { Dictionary } from "../types";

export const assistant: Dictionary = {
  whatIsThis: "O que é isto?",
  risk: "Risco",
  chips: {
    whatCanClean: "O que posso limpar?",
    whatCanDisable: "O que posso desligar?",
    whatCanRemove: "O que posso remover?",
    selectSafe: "Marcar os seguros",
    explainSelected: "Explicar o que marquei",
    dockerSafe: "Docker seguro",
  },
  inline: {
    title: "Assistente",
    thinking: "Pensando…",
    retry: "Tentar de novo",
    reviewKey: "Revisar chave",
    needKey: "Adicione uma chave de IA nos Ajustes para usar isto.",
    needSelection: "Marque algum item primeiro para eu explicar.",
    risk: "Risco",
    suggestion: "Sugestão",
    select: "Marcar",
    explainMore: "Explicar melhor",
    moveToTrash: "Mover para a Lixeira…",
    proposeDisable: "Desligar…",
    proposeUninstall: "Desinstalar…",
    userFilesCachesOnly:
      "Nesta tela só marco caches que se recriam sozinhos: {count} marcado(s). Seus arquivos você escolhe.",
    userFilesNoAuto:
      "Nesta tela não marco arquivos seus sozinho — só caches que se recriam, e não achei nenhum. Escolha você o que sai.",
    dockerSafeSummary:
      "Marquei o cache de build e as imagens sem tag do Docker, que o Docker recria quando precisar.",
    dockerSafeRisk:
      "Baixo, mas apagar pelo Docker é definitivo: não passa pela Lixeira.",
    dockerSafeLeftOut:
      "Volumes, containers e imagens com tag ficam de fora — eles podem ter dados seus.",
    dockerSafeNotSelected:
      "Não consegui marcar o cache de build nem as imagens sem tag do Docker: não estão listados aqui, ou esta tela não os marca sozinha. Você escolhe o que sai.",
    notSelected: "Não consegui marcar estes itens aqui: esta tela só marca o que ela mesma marcaria.",
    partlySelected: "{count} de {total} marcado(s): esta tela só marca o que ela mesma marcaria.",
    selectFirst: "Marque algo primeiro.",
  },
  chat: {
    tooManyToolCalls:
      "A IA pediu {count} chamadas de ferramenta numa só resposta; só as {max} primeiras foram feitas e as demais foram recusadas.",
    stopped: "Parado. Nada mais foi perguntado à IA, e nenhuma ferramenta foi executada depois disso.",
  },
  errors: {
    TIMEOUT:
      "A IA demorou demais para responder. Em geral é passageiro — toque em Tentar de novo.",
    RATE_LIMIT:
      "Muitos pedidos à IA em pouco tempo. Espere alguns segundos e tente de novo.",
    PROVIDER_BUSY:
      "O serviço de IA está sobrecarregado agora. Tente de novo daqui a pouco.",
    NETWORK:
      "Não deu para falar com o serviço de IA. Confira a internet e tente de novo.",
    UNAUTHORIZED: "A chave de IA foi recusada. Revise nos Ajustes.",
    NO_API_KEY: "Adicione uma chave de IA nos Ajustes para usar este recurso.",
    PROVIDER_ERROR:
      "A IA encontrou um problema. Tente de novo daqui a pouco.",
    PREFS_NOT_READ:
      "Não foi possível ler as suas preferências do assistente, então nada foi enviado à IA. Veja “Assistente de IA” nos Ajustes.",
  },
};
