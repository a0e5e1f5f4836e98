import { DEFAULT_TRUSTED_ORIGINS } from '../service/src/config';
import { freePort, startService } from './service';

export default async function globalSetup() {
  // The dev server of the "dev" project (started by its worker) sends /api on to the service, which
  // must trust its origin as it trusts the one of `make dev`.
  const devOrigin = `http://127.0.0.1:${await freePort()}`;
  process.env.VELTO_E2E_DEV_ORIGIN = devOrigin;
  process.env.VELTO_TRUSTED_ORIGINS = [...DEFAULT_TRUSTED_ORIGINS, devOrigin].join(',');
  const service = await startService();
  process.env.VELTO_E2E_BASE_URL = service.origins.api;
  process.env.VELTO_E2E_ORIGINS = JSON.stringify(service.origins);
  return async () => {
    await service.stop();
  };
}
