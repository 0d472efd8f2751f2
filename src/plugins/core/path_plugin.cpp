/*
 * Answers the page's path commands, most of them by passing text to the functions of path_rules.
 * Standard folders are found by name through one table, kDirectoryNames, which serves both
 * resolve_directory and nameable_directories, so a row added there takes effect in both.
 * standard_directory_named does the lookup for the two of them and keeps three outcomes apart: a
 * path, a known folder that the system has not set, and an unknown name. Nothing is cached, so
 * each call asks the platform again.
 */
#include "plugins/core/path_plugin.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "bridge/command_args.hpp"
#include "bridge/page_scripts.hpp"
#include "plugins/core/command_table.hpp"
#include "plugins/core/path_rules.hpp"

namespace larkmoor {
namespace {

using platform::StandardDirectory;

// A resolve_directory name: a standard folder, and for the application's own folders the path under it
// (where "{id}" is the application ID).
struct DirectoryName {
  std::string_view name;
  StandardDirectory base;
  // Empty when the base folder itself is meant. Otherwise a relative path that is joined below the
  // base once "{id}" has been filled in.
  std::string_view under = {};
};

// Names must be unique, since the lookup takes the first match, but folders need not be: "data"
// and "local_data" share one, as do "app_data" and "app_local_data". The array takes its length
// from the rows.
constexpr std::array kDirectoryNames = {
    DirectoryName{"home", StandardDirectory::kHome},
    DirectoryName{"desktop", StandardDirectory::kDesktop},
    DirectoryName{"document", StandardDirectory::kDocuments},
    DirectoryName{"download", StandardDirectory::kDownloads},
    DirectoryName{"audio", StandardDirectory::kMusic},
    DirectoryName{"picture", StandardDirectory::kPictures},
    DirectoryName{"public", StandardDirectory::kPublicShare},
    DirectoryName{"template", StandardDirectory::kTemplates},
    DirectoryName{"video", StandardDirectory::kVideos},
    DirectoryName{"config", StandardDirectory::kConfig},
    DirectoryName{"data", StandardDirectory::kData},
    DirectoryName{"local_data", StandardDirectory::kData},
    DirectoryName{"cache", StandardDirectory::kCache},
    DirectoryName{"state", StandardDirectory::kState},
    DirectoryName{"font", StandardDirectory::kData, "fonts"},
    DirectoryName{"runtime", StandardDirectory::kRuntime},
    DirectoryName{"temp", StandardDirectory::kTemporary},
    DirectoryName{"resource", StandardDirectory::kExecutable},
    DirectoryName{"app_config", StandardDirectory::kConfig, "{id}"},
    DirectoryName{"app_data", StandardDirectory::kData, "{id}"},
    DirectoryName{"app_local_data", StandardDirectory::kData, "{id}"},
    DirectoryName{"app_cache", StandardDirectory::kCache, "{id}"},
    DirectoryName{"app_log", StandardDirectory::kState, "{id}/logs"},
};

// The required "path" argument.
std::expected<std::string, std::string> path_argument(const CommandCall& call) {
  return argument<std::string>(call, "path");
}

std::expected<std::vector<std::string>, std::string> paths_argument(const CommandCall& call) {
  return argument<std::vector<std::string>>(call, "paths");
}

// A command of one "path" argument answered by a function of it.
CommandFunction on_path(std::string (*rule)(std::string_view)) {
  // Fits only rules that take one path and return a string. basename has a second argument,
  // is_absolute returns something else and join takes a list, so those have their own lambdas
  // below.
  return answer([rule](App&, const CommandCall& call) {
    auto path = path_argument(call);
    return path ? ok(rule(*path)) : ipc::invoke_error(path.error());
  });
}

ipc::InvokeResponse resolve_directory(App& app, const CommandCall& call) {
  auto name = argument<std::string>(call, "directory");
  // Two layers: the expected tells whether the arguments could be read, the optional inside it
  // whether the page gave a path at all.
  auto path = name ? optional_argument<std::string>(call, "path") : std::unexpected(name.error());
  if (!path) {
    return ipc::invoke_error(path.error());
  }
  // Tested before the folder is looked up, so a path that leaves the directory is refused whatever
  // the directory name is. Without it, "path" could lead the result out of the named folder.
  if (*path && !path_rules::stays_inside(**path)) {
    return ipc::invoke_error(invalid_args(call, "path", "a relative path that stays inside the directory"));
  }
  auto folder = standard_directory_named(app.platform(), *name, app.context().config.identifier);
  if (!folder) {
    return ipc::invoke_error(folder.error());
  }
  // The name is known, but the system has no such folder. This must be caught before the double
  // dereference below.
  if (!*folder) {
    return ipc::invoke_error("The " + *name + " directory is not set on this system");
  }
  const std::array parts = {**folder, path->value_or("")};
  return ok(path_rules::join(parts));
}

}  // namespace

std::expected<std::optional<std::string>, std::string> standard_directory_named(
    const platform::Platform& platform, std::string_view name, std::string_view application_id) {
  for (const DirectoryName& entry : kDirectoryNames) {
    if (entry.name != name) {
      continue;
    }
    // An unset base has to leave here, because the join further down dereferences it. Rows without
    // a path under the base leave here too, with the folder unchanged.
    auto base = platform.standard_directory(entry.base);
    if (!base || entry.under.empty()) {
      return base;
    }
    std::string under(entry.under);
    if (const std::size_t id = under.find("{id}"); id != std::string::npos) {
      // The 4 is the length of "{id}". For "app_log" and the ID "org.example.app", "{id}/logs"
      // becomes "org.example.app/logs". One replacement is enough as no row holds the mark twice,
      // and "fonts", which lacks it, is left alone.
      under.replace(id, 4, application_id);
    }
    const std::array parts = {*base, under};
    return path_rules::join(parts);
  }
  return std::unexpected("unknown directory \"" + std::string(name) + "\"");
}

// Lists the folders in table order, each path once. Folders that are not set are left out without
// an error, so the result can be shorter than the table.
std::vector<std::string> nameable_directories(const platform::Platform& platform,
                                              std::string_view application_id) {
  std::vector<std::string> folders;
  for (const DirectoryName& entry : kDirectoryNames) {
    auto folder = standard_directory_named(platform, entry.name, application_id);
    // The order of the tests matters: the outer value, then the inner one, and only then the
    // comparison that reads the path. "local_data" resolves to the same path as "data" and is
    // dropped here.
    if (folder && *folder && std::ranges::find(folders, **folder) == folders.end()) {
      folders.push_back(**folder);
    }
  }
  return folders;
}

std::unique_ptr<Plugin> make_path_plugin() {
  return std::make_unique<CommandTablePlugin>(
      "path",
      std::map<std::string, CommandFunction, std::less<>>{
          {"normalize", on_path(path_rules::normalize)},
          {"dirname", on_path(path_rules::dirname)},
          {"extname", on_path(path_rules::extname)},
          {"basename", answer([](App&, const CommandCall& call) {
             auto path = path_argument(call);
             // Without "ext" the suffix is passed on as an empty string; an "ext" of the wrong
             // type is an error.
             auto suffix = path ? optional_argument<std::string>(call, "ext") : std::unexpected(path.error());
             return suffix ? ok(path_rules::basename(*path, suffix->value_or("")))
                           : ipc::invoke_error(suffix.error());
           })},
          {"is_absolute", answer([](App&, const CommandCall& call) {
             auto path = path_argument(call);
             return path ? ok(path_rules::is_absolute(*path)) : ipc::invoke_error(path.error());
           })},
          {"join", answer([](App&, const CommandCall& call) {
             auto paths = paths_argument(call);
             return paths ? ok(path_rules::join(*paths)) : ipc::invoke_error(paths.error());
           })},
          {"resolve", answer([](App&, const CommandCall& call) {
             auto paths = paths_argument(call);
             if (!paths) {
               return ipc::invoke_error(paths.error());
             }
             std::error_code error;
             // The overload with an error code does not throw when the directory cannot be read,
             // for instance because it was deleted, so the page gets a message. It is read on each
             // call, and a later change of directory is therefore seen.
             const std::filesystem::path current = std::filesystem::current_path(error);
             if (error) {
               return ipc::invoke_error("The current directory cannot be read: " + error.message());
             }
             return ok(path_rules::resolve(*paths, current.string()));
           })},
          {"resolve_directory", answer(resolve_directory)},
      },
      std::vector<PageScript>{
          {render_template(page_scripts::path,
                           {{"sep", nlohmann::json(platform::kPathSeparator).dump()},
                            {"delimiter", nlohmann::json(platform::kPathDelimiter).dump()}}),
           {}}});
}

}  // namespace larkmoor
