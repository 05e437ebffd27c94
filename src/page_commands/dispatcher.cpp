#include "page_commands/dispatcher.hpp"

#include "login/login_code.hpp"
#include "push_to_talk/key_capture.hpp"
#include "push_to_talk/push_to_talk.hpp"

namespace quenlix {
namespace {

constexpr fw::PageCommand commands[] = {
    {"set_ptt_key", set_ptt_key},
    {"open_login", open_login},
    {"take_login_code", take_login_code},
    {"capture_key", capture_key, fw::RunsOn::worker},
};

}  // namespace

fw::CommandTable page_commands() { return commands; }

bool dispatch_command(fw::CommandCall& call) { return fw::dispatch(commands, call); }

}  // namespace quenlix
