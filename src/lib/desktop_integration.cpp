/*
 * Connects the page, the notifier and the window. A page's request is validated, its path is
 * checked against the link rules and the notice is shown; a click comes back as a link through
 * open_link, which raises the window and sends the page an open event.
 */
#include "lib/desktop_integration.hpp"

namespace velto {

DesktopIntegration::DesktopIntegration(shell::Shell& shell, desktop::LinkRules rules,
                                       const std::string& product_name,
                                       const std::string& identifier, NotifyProbe probe)
    : shell_(shell), rules_(std::move(rules)), probe_(std::move(probe)) {
  // Either the probe or the system notifier is in use: with a probe no notifier is created, and
  // the operation below branches on the same condition.
  if (!probe_) {
    notifier_ = desktop::create_system_notifier(
        product_name, identifier,
        [this](const desktop::Notice& notice) { open_link("velto:/" + notice.open_path); });
  }
}

void DesktopIntegration::register_operations(channel::CommandChannel& channel) {
  channel.add_operation(std::string(kNotifyOperation), [this](channel::Call call,
                                                              channel::Reply reply) {
    const auto& args = call.args;
    // A missing or non-string argument becomes empty, which notice_from_page refuses for tag,
    // title and path but accepts for the body.
    auto text = [&](const char* key) -> std::string {
      auto it = args.is_object() ? args.find(key) : args.end();
      return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto notice = desktop::notice_from_page(text("tag"), text("title"), text("body"), text("path"));
    if (!notice) return reply(channel::Answer::error(notice.error(), 400));
    auto path = desktop::parse_launch_link("velto:/" + notice->open_path, rules_);
    if (!path) return reply(channel::Answer::error("a notice must open a page of the app", 400));
    notice->open_path = *path;
    if (probe_) {
      probe_(*notice, [this, link = "velto:/" + *path] { open_link(link); });
    } else {
      notifier_->show(*notice);
    }
    // Tells the page that the notice was handed on, not that it appeared, as show() returns no
    // result.
    reply(channel::Answer::json(true));
  });
}

void DesktopIntegration::open_link(std::string_view link) {
  shell_.bring_forward();
  if (link.empty()) return;
  // A refused link has still brought the window forward, but the page stays where it is.
  if (auto path = desktop::accepted_path(link, rules_)) open_path(*path);
}

void DesktopIntegration::open_path(const std::string& path) {
  shell_.run_page_script(shell::page_event_script({{"type", "open"}, {"path", path}}));
}

}  // namespace velto
