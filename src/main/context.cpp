/*
 * Builds the fixed configuration once: identity strings, a hash and policy for the injected
 * scripts, the embedded asset table and the updater settings. build_on_thread runs that work on a
 * thread with a chosen stack size and turns any exception into error text.
 */
#include "main/context.h"

#include <pthread.h>

#include <exception>
#include <stdexcept>
#include <optional>

#include "main/app_identity.h"
#include "main/csp.h"

namespace kestrava {

GeneratedContext generate_context(const ContextInputs& inputs) {
  GeneratedContext context;
  context.product_name = identity::kProductName;
  context.version = identity::kVersion;
  context.identifier = identity::kIdentifier;
  for (const auto& script : inputs.injected_scripts)
    context.script_hashes.push_back(csp::script_hash(script));
  context.content_security_policy = csp::policy_text(
      inputs.injected_scripts, csp::endpoint_override_origins(inputs.endpoints));
  context.assets = AssetTable(embedded_assets());
  // Without /index.html, lookup's last fallback could never answer, so creation fails here and
  // build_on_thread reports it under kContextBuildFailure.
  if (!context.assets.find("/index.html"))
    throw std::runtime_error("the embedded front end has no /index.html");
  context.updater = {inputs.endpoints.update_manifest_url, KESTRAVA_UPDATE_PUBKEY};
  return context;
}

namespace {

struct ThreadJob {
  std::function<GeneratedContext()> work;
  std::optional<GeneratedContext> result;
  std::string error;
};

void* run_job(void* raw) {
  auto* job = static_cast<ThreadJob*>(raw);
  // Exceptions are caught on the worker thread itself, because one escaping the thread function
  // would end the process.
  try {
    job->result = job->work();
  } catch (const std::exception& error) {
    job->error = std::string(kContextBuildFailure) + ": " + error.what();
  } catch (...) {
    job->error = std::string(kContextBuildFailure);
  }
  return nullptr;
}

}  // namespace

std::expected<GeneratedContext, std::string> build_on_thread(
    std::size_t stack_bytes, std::function<GeneratedContext()> work) {
  // The job lives on this stack; that is sound only because the thread is joined before the
  // function returns.
  ThreadJob job{std::move(work), std::nullopt, {}};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return std::unexpected(std::string(kContextThreadFailure));
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                 pthread_create(&thread, &attributes, run_job, &job) == 0;
  // The attributes are destroyed whether or not the thread started.
  pthread_attr_destroy(&attributes);
  if (!started) return std::unexpected(std::string(kContextThreadFailure));
  pthread_join(thread, nullptr);
  // An empty result means work threw, and error already holds the text run_job wrote.
  if (!job.result) return std::unexpected(job.error);
  return std::move(*job.result);
}

}  // namespace kestrava
