/*
 * Checks run_child through /bin/sh: traffic larger than a pipe in both directions, a secret passed
 * on standard input, empty input, a child that closes its input early, a missing program, and a
 * child ended by a signal.
 */
#include "platform/child.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace nimbra::platform {
namespace {

ChildSpec spec(std::string program, std::vector<std::string> args = {}, std::optional<std::string> input = {}) {
  ChildSpec s;
  s.program = std::move(program);
  s.args = std::move(args);
  s.input = std::move(input);
  return s;
}

TEST(RunChild, FeedsStandardInputAndCapturesBothOutputs) {
  // More than a pipe holds in each direction, so feeding and draining must overlap.
  std::string input(1 << 20, 'k');
  auto run = run_child(spec("/bin/sh", {"-c", "cat; printf oops >&2; exit 3"}, input));
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->exited);
  EXPECT_EQ(run->code, 3);
  EXPECT_FALSE(run->success());
  EXPECT_EQ(run->out, input);
  EXPECT_EQ(run->err, "oops");
  EXPECT_EQ(exit_status_text(*run), "exit status: 3");
}

TEST(RunChild, SecretsStayOffTheArgumentList) {
  // "$#" prints 0 because the secret arrives only on standard input.
  auto run = run_child(spec("/bin/sh", {"-c", "read line; echo \"$# $line\""}, "s3cret\n"));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->out, "0 s3cret\n");
}

TEST(RunChild, WithoutInputStandardInputIsEmpty) {
  auto run = run_child(spec("/bin/cat"));
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->success());
  EXPECT_EQ(run->out, "");
}

TEST(RunChild, AToolThatClosesItsInputEarlyDoesNotKillUs) {
  // The shell drops its input before we write a megabyte, so our write gets EPIPE. The guard keeps
  // us alive, and the run itself still succeeds.
  auto run = run_child(spec("/bin/sh", {"-c", "exec 0<&-; exit 0"}, std::string(1 << 20, 'x')));
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->success());
  EXPECT_EQ(run->input_errno, EPIPE);
}

TEST(RunChild, MissingProgramIsAStartFailure) {
  // A failed spawn comes back as an error holding posix_spawn's code.
  auto run = run_child(spec("/nonexistent/tool"));
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), ENOENT);
}

TEST(RunChild, SignalStatusText) {
  // The shell sends SIGKILL to itself, so there is no exit code.
  auto run = run_child(spec("/bin/sh", {"-c", "kill -9 $$"}));
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->exited);
  EXPECT_EQ(run->signal, SIGKILL);
  EXPECT_EQ(exit_status_text(*run), "signal: 9 (SIGKILL)");
}

}  // namespace
}  // namespace nimbra::platform
