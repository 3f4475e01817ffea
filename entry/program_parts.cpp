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
  frontEnd.run = [](const std::string& word, std::ostream& out, std::ostream& err) {
    std::string error;
    const std::optional<gui::web::ServeEndpoint> endpoint = gui::web::ParseServeEndpoint(word, error);
    return gui::web::RunWebFrontEnd(*endpoint, out, err);
  };
  return frontEnd;
}

}  // namespace zolvan::entry
