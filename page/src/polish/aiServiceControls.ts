import { currentDatabase, isAiKeyUsable, type KestoDatabase, now, settingsRepo } from '../store';
import type { WorkbenchStore } from '../workbench';
import { type AiSection, createAiSection } from './aiSection';
import { type CatalogueView, createCatalogueView } from './catalogueView';
import { testAiConnection } from './chatClient';
import { credentialHash } from './credentialHash';
import { fetchAiModelCatalog } from './modelCatalog';
import type { OriginAdmission } from './originAdmission';

/** What the "AI 服务" section works with while it is shown. */
export interface AiServiceControls {
  section: AiSection;
  catalogue: CatalogueView<KestoDatabase>;
  /** The section closed: cancels its test and its catalogue run and stops listening. */
  close(): void;
}

/** Binds the section's behaviour and the catalogue view to the workbench and the store. */
export function openAiServiceControls(
  workbench: WorkbenchStore,
  origins: OriginAdmission,
): AiServiceControls {
  void origins.refresh();
  const section = createAiSection({
    saved() {
      const { settings, dbEpoch } = workbench.getState();
      return {
        aiBaseUrl: settings.aiBaseUrl,
        aiModel: settings.aiModel,
        aiApiKey: settings.aiApiKey,
        epoch: dbEpoch,
      };
    },
    updateSettings: (patch) => workbench.updateSettings(patch),
    showToast: (message, type) => workbench.showToast(message, type),
    async testConnection(connection, signal) {
      try {
        await testAiConnection(connection, { signal });
      } catch (error) {
        throw await origins.explain(error, connection.baseUrl);
      }
    },
    setConnectionVerified: (connection, verified, epoch) =>
      workbench.setAiConnectionVerified(connection, verified, epoch),
  });

  const catalogue = createCatalogueView<KestoDatabase>({
    fetchCatalog: fetchAiModelCatalog,
    readCached: (baseUrl, hash, db) => settingsRepo.getAiModelCatalog(baseUrl, hash, db),
    storeCatalog: (catalog, key, db) => settingsRepo.cacheAiModels(catalog, key, db),
    hashKey: credentialHash,
    isCurrentDatabase: (db) => db === currentDatabase(),
    now,
  });

  const feedCatalogue = () => {
    const { settings, dbEpoch } = workbench.getState();
    catalogue.update({
      database: currentDatabase(),
      epoch: dbEpoch,
      baseUrl: settings.aiBaseUrl,
      apiKey: settings.aiApiKey,
      keyUsable: isAiKeyUsable(settings),
      editing: section.editing(),
    });
  };

  const stopWorkbench = workbench.subscribe((state, previous) => {
    if (state.settings === previous.settings && state.dbEpoch === previous.dbEpoch) return;
    section.sync();
    feedCatalogue();
  });
  const stopSection = section.store.subscribe(feedCatalogue);
  feedCatalogue();

  return {
    section,
    catalogue,
    close() {
      stopWorkbench();
      stopSection();
      section.close();
      catalogue.dispose();
    },
  };
}
