#include "entry/program_parts.h"

#include "app/initializer.h"
#include "gui/additional_actions.h"
#include "gui/web/web_front_end.h"

#include <list>
#include <memory>
#include <optional>
#include <string>

namespace zolvan::entry {

void InstallStartupModules() {
  app::SetFurtherModules([] {
    std::list<std::unique_ptr<app::IModuleInitializer>> modules;
    modules.push_back(std::make_unique<gui::CAdditionalActionInitializer>());
    return modules;
  });
}

app::WebFrontEnd MakeWebFrontEnd() {
  app::WebFrontEnd frontEnd;
  frontEnd.check = [](const std::string& word, std::string& error) {
    return gui::web::ParseServeEndpoint(word, error).has_value();
  };
  frontEnd.run = [](const std::string& word, std::ostream&, std::ostream& err) {
    std::string error;
    const std::optional<gui::web::ServeEndpoint> endpoint = gui::web::ParseServeEndpoint(word, error);
    // The page's address goes to standard error, as the automation's Serve
    // puts it, where standard output carries the answers: a script finds it
    // in one place however it starts the page.
    return gui::web::RunWebFrontEnd(*endpoint, err, err);
  };
  return frontEnd;
}

}  // namespace zolvan::entry
