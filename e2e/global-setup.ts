import { startService } from './service';

export default async function globalSetup() {
  const service = await startService();
  process.env.VELTO_E2E_BASE_URL = service.origins.api;
  process.env.VELTO_E2E_ORIGINS = JSON.stringify(service.origins);
  return async () => {
    await service.stop();
  };
}
