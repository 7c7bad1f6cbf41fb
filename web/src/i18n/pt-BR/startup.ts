import type { Dictionary } from "../types";

export const startup: Dictionary = {
  title: "Inicialização",
  subtitle:
    "O que a sua conta abre ao entrar no Mac. Desligar um item não apaga nada — dá para ligar de novo aqui.",
  loading: "Lendo os itens de inicialização…",
  launchAgents: "Agentes de inicialização ({count})",
  launchAgentsHelp:
    "Programas em segundo plano que começam quando você entra no Mac. Desligue só o que você não reconhece ou não usa mais.",
  loginItems: "Itens de início ({count})",
  loginItemsHint:
    "Estes são controlados pelo macOS. Para mudar, use Ajustes do Sistema › Geral › Itens de Início.",
  enableButton: "Ligar",
  disableButton: "Desligar",
  openSettingsButton: "Abrir Ajustes",
  enabled: "Ligado",
  disabled: "Desligado",
  noItems: "Nenhum item de inicialização na sua conta.",
  unreadable:
    "Não foi possível ler seus itens de inicialização, por isso nenhum aparece. Se a pasta LaunchAgents da sua Biblioteca fica em outro disco, conecte esse disco; se ela está bloqueada ou é um link quebrado, corrija no Finder e tente de novo.",
  notRead: "Não lido — não se sabe se abre na inicialização",
  notReadHint: "Não foi possível ler este arquivo, por isso não dá para ligar nem desligar aqui. Confira as permissões dele no Finder e toque em Tentar de novo.",
  notReadButton: "Não dá para mudar",
  confirmDisableTitle: "Desligar na inicialização?",
  confirmDisableBody:
    "{item} deixa de abrir quando você entrar no Mac. Nada é apagado, e dá para ligar de novo nesta tela.",
  selectedItem: "o item selecionado",
  confirmDisableLabel: "Desligar",
};
