/*
 * Checks how CoreError values become ApiError records and JSON: messages and params per kind, the
 * two key orders, reason kinds drawn from system text, and how error_at_path attaches a path.
 */
#include "engine/core/error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "engine/core/failure_reason.h"

namespace nimbra {
namespace {

TEST(ApiError, RecordWithoutParamsHasNoParamsKeyInEitherForm) {
  ApiError r = api_error_new("breakdown_only", "Escolha app por app — a pasta inteira nunca é limpa");
  EXPECT_EQ(to_json_text(serialize_api_error(r)),
            R"({"code":"breakdown_only","message":"Escolha app por app — a pasta inteira nunca é limpa"})");
  // With no params, the answer's key order coincides with the result form, so both texts match.
  EXPECT_EQ(to_json_text(engine_error_to_json(CoreError::from_api(r))),
            R"({"code":"breakdown_only","message":"Escolha app por app — a pasta inteira nunca é limpa"})");
}

TEST(ApiError, ParamsLastWriteWinsAndComeOutSorted) {
  ApiError r = api_error_new("already_included", "Já incluído em “Caches”");
  r = api_error_with_param(std::move(r), "target", "a");
  // The second value replaces the first, leaving two params.
  r = api_error_with_param(std::move(r), "target", "user_caches");
  r = api_error_with_param(std::move(r), "label", "Caches");
  EXPECT_EQ(r.params.size(), 2u);
  EXPECT_EQ(to_json_text(serialize_api_error(r)),
            R"({"code":"already_included","params":{"label":"Caches","target":"user_caches"},"message":"Já incluído em “Caches”"})");
  // The answer form puts params after message, unlike the result form above.
  EXPECT_EQ(to_json_text(engine_error_to_json(CoreError::from_api(r))),
            R"({"code":"already_included","message":"Já incluído em “Caches”","params":{"label":"Caches","target":"user_caches"}})");
}

TEST(CoreError, ConvertsEachCase) {
  struct Case {
    CoreError error;
    std::string code, message, param, value;
  };
  const Case cases[] = {
      {CoreError::no_home(), "no_home", "diretório home não encontrado", "", ""},
      {CoreError::unknown_target("x"), "unknown_target", "alvo de limpeza desconhecido: x", "target", "x"},
      {CoreError::unsafe_path("/p"), "unsafe_path", "caminho recusado por segurança: /p", "path", "/p"},
      {CoreError::invalid_app("A"), "invalid_app", "app inválido: A", "app", "A"},
      {CoreError::io("session not found"), "io", "erro de E/S: session not found", "detail", "session not found"},
  };
  for (const auto& c : cases) {
    ApiError r = to_api_error(c.error);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(fmt_core_error(c.error), c.message);
    // no_home has no param, so its row leaves this check out.
    if (!c.param.empty()) {
      EXPECT_EQ(r.params.at(c.param), c.value);
    }
  }
}

TEST(CoreError, OsErrorTextCarriesTheNumber) {
  // Expects the system's English description for this number, followed by the number itself.
  EXPECT_EQ(CoreError::io_errno(2).text, "No such file or directory (os error 2)");
}

TEST(ErrorAtPath, IoBecomesIoAt) {
  ApiError r = error_at_path("/h/x", CoreError::io_errno(13));
  EXPECT_EQ(r.code, "io_at");
  // The "erro de E/S" prefix gives way to the path.
  EXPECT_EQ(r.message, "/h/x: Permission denied (os error 13)");
  EXPECT_EQ(r.params.at("path"), "/h/x");
  EXPECT_EQ(r.params.at("detail"), "Permission denied (os error 13)");
}

// The system's words of an I/O failure come with their kind, for the interface to write in
// its language, a number outside the known ones (a full disk, a device error) as `other`;
// the engine's own words have none to give.
TEST(CoreError, AnIoFailureOfTheSystemNamesItsKind) {
  struct Case {
    CoreError error;
    const char* kind;  // "" = none
  };
  const Case cases[] = {
      {CoreError::io_errno(ENOENT), "missing"},
      {CoreError::io_errno(ENOTDIR), "not_a_folder"},
      {CoreError::io_errno(EACCES), "permission"},
      {CoreError::io("sem resposta em 30s"), "timed_out"},
      {CoreError::io("session not found"), ""},
      {CoreError::io_errno(EIO), "other"},
      {CoreError::io_errno(ENOSPC), "other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.text);
    // Both forms must agree, since error_at_path derives its kind again from the same detail.
    for (const ApiError& r : {to_api_error(c.error), error_at_path("/h/x", c.error)}) {
      auto kind = r.params.find("reason_kind");
      EXPECT_EQ(kind == r.params.end() ? "" : kind->second, c.kind) << r.code;
    }
  }
  // The engine's own words that name an entry give it beside their kind.
  const ApiError irregular = error_at_path("/h/r", CoreError::io("worktrees/a/HEAD " + std::string(kNotPlainFile)));
  EXPECT_EQ(irregular.params.at("reason_kind"), "not_a_file");
  EXPECT_EQ(irregular.params.at("reason_entry"), "worktrees/a/HEAD");
  // Params are written sorted, so detail precedes reason_kind.
  EXPECT_EQ(to_json_text(engine_error_to_json(CoreError::io_errno(ENOENT))),
            R"J({"code":"io","message":"erro de E/S: No such file or directory (os error 2)",)J"
            R"J("params":{"detail":"No such file or directory (os error 2)","reason_kind":"missing"}})J");
}

TEST(ErrorAtPath, KeepsAnExistingPathAndAddsOneOtherwise) {
  // The path passed in is dropped in favour of the one the record already names.
  ApiError unsafe = error_at_path("/other", CoreError::unsafe_path("/first"));
  EXPECT_EQ(unsafe.code, "unsafe_path");
  EXPECT_EQ(unsafe.params.at("path"), "/first");
  // A record without params gains path and keeps its code.
  ApiError nohome = error_at_path("/p", CoreError::no_home());
  EXPECT_EQ(nohome.code, "no_home");
  EXPECT_EQ(nohome.params.at("path"), "/p");
}

TEST(ErrorAtPath, ApiIoWithoutDetailGivesEmptyDetail) {
  // An Api record with code io also becomes io_at; with no detail param the message ends in the
  // bare separator.
  ApiError r = error_at_path("/p", CoreError::from_api(api_error_new("io", "x")));
  EXPECT_EQ(r.code, "io_at");
  EXPECT_EQ(r.message, "/p: ");
  EXPECT_EQ(r.params.at("detail"), "");
}

TEST(Rejected, EmptyListIsWritten) {
  Json j = Json::object();
  serialize_rejected_field(j, {});
  EXPECT_EQ(to_json_text(j), R"({"rejected":[]})");
}

TEST(PathBuilders, Messages) {
  // Each builder appends its fixed suffix to the path as given, relative or not.
  EXPECT_EQ(err_outside_home("/x").message, "/x não está dentro da sua pasta de usuário");
  EXPECT_EQ(err_symlink_unsupported("/x").message, "/x é um atalho (symlink) — não suportado");
  EXPECT_EQ(err_path_not_absolute("x").message, "x: caminho precisa ser absoluto");
  EXPECT_EQ(err_no_longer_exists("/x").message, "/x: não existe mais");
  EXPECT_EQ(err_app_bundle_use_uninstall("/A.app").message, "/A.app é um app — use Desinstalar");
}

}  // namespace
}  // namespace nimbra
