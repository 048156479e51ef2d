// The host's side of the load module's start-up exchange, on the simulated kernel: start the
// module's process, bind (the host interface in, the algorithm's host view out), destroy.
#pragma once
#include <memory>

#include "include/FlashProgAPI.h"
#include "include/TWAlgorithm.h"
#include "sim/SimOse.h"

namespace sim {

class SimModule {
 public:
  SimModule();   // starts the module's process (it creates the algorithm object at once)
  ~SimModule();  // ends the module
  SimModule(const SimModule&) = delete;
  SimModule& operator=(const SimModule&) = delete;

  // Sends the bind request and waits for the reply; null when the module answered none or no object.
  TWAlgorithm* Bind(FlashProgAPI* host);
  // Sends the destroy request and waits for its reply; false when none came.
  bool Destroy();

  SimOse& Ose() { return *m_ose; }

 private:
  std::unique_ptr<SimOse> m_ose;
};

}  // namespace sim
