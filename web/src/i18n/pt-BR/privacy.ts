import type { Dictionary } from "../types";

export const privacy: Dictionary = {
  notRead: "{count} local(is) não pôde(puderam) ser lido(s): o que há lá não é contado, por isso não vem marcado.",
  title: "Privacidade",
  subtitle:
    "Limpe caches dos navegadores e as listas de itens recentes. Histórico, cookies, abas e senhas ficam como opção — nunca vêm marcados.",
  rescan: "Analisar de novo",
  emptyTitle: "Nada para limpar",
  emptyBody: "Não achamos caches de navegador nem listas de recentes nesta conta.",
  systemGroup: "Itens recentes do macOS",
  closeToClean: "Feche o {app} para limpar",
  simulate: "Simular limpeza",
  wouldMove: "{size} iriam para a Lixeira. Nada foi movido.",
  moved:
    "{size} foram para a Lixeira. Dá para desfazer pelo aviso ou pelo Histórico.",
  nothingMoved: "Nada foi para a Lixeira.",
  files: "{count} arquivo(s) ou pasta(s)",
  skippedRunning: "Pulado: o {app} estava aberto. Feche e tente de novo.",
  stayedReason: "não pôde ir para a Lixeira; continua no lugar",
  itemErrors:
    "{count} item(ns) não puderam ir para a Lixeira e continuam no lugar.",
  confirmTitle: "Mover para a Lixeira?",
  confirmBody:
    "{size} vão para a Lixeira. Os navegadores precisam estar fechados; o que estiver aberto é pulado.",
  confirmRiskyTitle: "Você marcou itens opcionais:",
  safariNote:
    "As senhas do Safari ficam no Porta-chaves do macOS e nunca são tocadas. Histórico e cookies do Safari podem exigir Acesso Total ao Disco.",
  firefoxNote:
    "O histórico do Firefox fica no mesmo arquivo dos favoritos, então não oferecemos apagar. Use Histórico › Limpar histórico recente no próprio Firefox.",
  recentNote:
    "As listas de Recentes do menu Apple e de cada app. O macOS recria; a mudança pode aparecer só depois de sair e entrar de novo na conta.",
  scanning: "Procurando rastros…",
  kind: {
    cache: "Cache",
    recent_items: "Itens recentes",
    history: "Histórico de navegação",
    cookies: "Cookies",
    sessions: "Abas e sessões salvas",
    passwords: "Senhas salvas no navegador",
  },
  kindHint: {
    cache:
      "Arquivos temporários de páginas. O navegador baixa de novo quando precisar.",
    recent_items: "Listas de documentos, apps e servidores usados recentemente.",
    history: "Lista de sites visitados.",
    cookies: "Dados que os sites guardam, como logins.",
    sessions: "Abas abertas e janelas para restaurar.",
    passwords: "Senhas que o navegador guardou (não as do Porta-chaves).",
  },
  kindWarn: {
    history:
      "Some a lista de sites visitados e as sugestões da barra de endereço.",
    cookies: "Você sai de quase todos os sites e precisa entrar de novo.",
    sessions: "As abas abertas e as janelas para restaurar se perdem.",
    passwords:
      "As senhas salvas neste navegador somem. Se você usa sincronização, elas podem voltar da sua conta; se não, só pela Lixeira.",
  },
};
